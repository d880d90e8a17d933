// Test helpers for the payload reader: sample data, LZSS streams, and setup files with volume
// files built byte by byte in a temp folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "payload/payload_reader.h"
#include "support/temp_dir.h"

namespace tarv::test {

std::string RandomBytes(std::size_t size, uint32_t seed);
// Words and punctuation: compresses like ordinary text.
std::string SampleText(std::size_t size, uint32_t seed);
std::string Lzss(const std::string& data);

struct StreamRef {
    int32_t offset = 0;
    int32_t length = 0;
};

// A setup file: program image, payload streams back to back, project document, trailer. With a
// volume size smaller than the payload, the setup file holds the first share and each volume file
// the next, followed by a trailer with the same set identifier.
class SetupBuilder {
public:
    static constexpr const char* kIdentifier = "20261217194500123456789";

    explicit SetupBuilder(std::size_t imageSize = 1000);

    StreamRef Add(const std::string& streamBytes);
    // Filler bytes up to payload offset `offset` (no stream there).
    void PadTo(std::size_t offset);
    void SetProjectDocument(const std::string& xml) { projectXml_ = xml; }
    const std::string& ProjectDocument() const { return projectXml_; }
    const std::string& Payload() const { return payload_; }

    std::string SetupFileBytes(int32_t volumeSize) const;
    // Volume n >= 2; empty when the payload does not reach it.
    std::string VolumeFileBytes(int n, int32_t volumeSize) const;
    int VolumeCount(int32_t volumeSize) const;
    // Writes "setup.exe" and "Setup<n>.Cab" into `folder`; returns the setup file's path.
    std::string Write(const std::string& folder, int32_t volumeSize) const;

private:
    std::string payload_;
    std::string projectXml_ = "<?xml version=\"1.0\"?><Project/>";
};

std::string TrailerBytes(const std::string& identifier, int32_t projectOffset, int32_t projectSize,
                         int32_t field68, int32_t volumeNumber);
std::string JoinPath(const std::string& folder, const std::string& name);

// Answers the volume prompt from a script; an exhausted script cancels.
class ScriptedPrompt : public VolumePrompt {
public:
    std::vector<std::string> answers;
    std::vector<std::pair<std::string, int>> asked;
    std::vector<bool> windowShown;

    BoundString AskForVolume(const BoundString& expectedPath, int volumeNumber) override;
    void ShowMainWindow(bool visible) override { windowShown.push_back(visible); }
};

// Decodes one stream, placed at a payload offset in a setup file of its own, with a fresh reader.
struct Extraction {
    bool ok = false;
    std::string output;
    bool outputExists = false;
};
Extraction ExtractOne(const std::string& streamBytes, bool stored, int32_t statedLength = -1);

}  // namespace tarv::test
