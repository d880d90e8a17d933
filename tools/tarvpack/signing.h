// Authenticode signing of a setup file through osslsigncode (docs/tarvpack.md, "Signing"). Only
// the setup file is signed: it is the program that Windows checks; volumes are not program images.
// The signature's certificate table follows the trailer, where the setup program and the readers
// here look for it, and the integrity record leaves out the two header fields that signing
// changes, so a signed file reads and verifies as before.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "diagnostics.h"

namespace tarvpack {

struct SigningOptions {
    bool requested = false;  // build --sign
    // Paths as given (UTF-8): a PKCS#12 file, or a certificate file and its key.
    std::string pkcs12, certificate, key;
    // A file holding the password alone; osslsigncode reads it itself, so the password is
    // never on a command line and never in this program's memory.
    std::string passwordFile;
    std::string timestamp;    // an RFC 3161 time-stamping server's URL
    std::string description;  // the signed program's name, as Windows shows it when asking to run it
    std::string url;          // a web page about it

    bool AnyGiven() const {
        return !pkcs12.empty() || !certificate.empty() || !key.empty() || !passwordFile.empty() ||
               !timestamp.empty() || !description.empty() || !url.empty();
    }
};

// When args[i] is a signing option, takes it and its value (advancing i) and returns true;
// `problem` is set when its value is missing.
bool TakeSigningOption(const std::vector<std::string>& args, std::size_t& i, SigningOptions& options,
                       std::string& problem);

// What is wrong with the options as a whole (a usage error), or empty: the key must come from
// --pkcs12 or from --cert with --key.
std::string SigningOptionsProblem(const SigningOptions& options);

// What signing needs before any work starts: osslsigncode in PATH (kExitSigning without it) and
// every file the options name readable (kExitInput). Sets `osslsigncode` to the program found.
bool PrepareSigning(const SigningOptions& options, std::filesystem::path& osslsigncode, Diagnostics& diag);

// Why the program image that a file begins with cannot carry a signature (not a PE image, or one
// without the data directory's certificate-table entry); empty when it can.
std::string UnsignableImage(const std::filesystem::path& file);

struct SignResult {
    int64_t certificateTable = 0;  // where the signature's certificate table begins: the trailer's end
    int64_t certificateSize = 0;
    bool replacedSignature = false;  // the file was signed before
};

// Signs the setup file `file` in place. `named` is the name that messages and temporary files go
// by (the output's final name while build still holds it under a temporary one). A signature the
// file already has is replaced. osslsigncode writes into a temporary file beside `named`, which
// replaces `file` only when it reads back as the same setup file with a certificate table after
// its trailer and its integrity record intact; on any error `file` stays as it was.
bool SignSetupFile(const std::filesystem::path& file, const std::filesystem::path& named,
                   const std::filesystem::path& osslsigncode, const SigningOptions& options,
                   SignResult& result, Diagnostics& diag);

// The line of osslsigncode's output that says why it failed: the first that is neither an
// OpenSSL error-queue line nor a prompt nor its closing "Failed"; empty when there is none.
std::string OsslsigncodeReason(const std::string& output);

}  // namespace tarvpack
