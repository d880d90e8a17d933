// The install project that the packer writes into a setup: made from a description, or taken
// from the author's project XML, with the file list, folder list and figures that only the packer
// knows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "description.h"
#include "diagnostics.h"
#include "pack_plan.h"
#include "payload/solid_layout.h"
#include "project/install_project.h"

namespace tarvpack {

// Where one stream of the plan landed in the payload.
struct StreamRecord {
    int64_t offset = 0;
    int64_t length = 0;
};

// Where a solid setup's streams landed in the payload, and each plan item's place in the unpacked
// space.
struct SolidRecords {
    std::vector<tarv::SolidStream> streams;
    std::vector<int64_t> positions;
};

struct SetFigures {
    int64_t diskSize = 0;
    uint64_t softwareSize = 0;  // bytes of the installed files (all lines but K), uncompressed
    int fileQty = 0;            // lines that are not of kind K
};

// Reads the author's project XML (in the project's code page, the setup's line layout). It must
// hold task 2401 with a GetAllVar sub-task. Call inside a CodePageScope of the project's code page.
bool LoadProjectXml(const SourceRef& project, const std::string& descriptionFile,
                    tarv::InstallProject& loaded, Diagnostics& diag);

// "destination,offset,size,kind,time"; a solid setup's line has the file's place in the unpacked
// space and its size instead of the stream's offset and length.
std::string FileListLine(const PackItem& item, const StreamRecord& record);
std::string SolidFileListLine(const PackItem& item, int64_t position);

// The figures of a plan whose streams are written.
SetFigures ComputeFigures(const PackPlan& plan, int64_t diskSize);

// The whole project: from the description, or (with `loaded`) the author's project with task 2412
// and the three figures replaced; either way with the records of the registry scripts at the end
// of task 2406. `records` has one entry per plan item; with `solid`, task 2412 gets the solid file
// list and the stream table instead (and `records` is not read).
tarv::InstallProject ComposeProject(const Description& description, const tarv::InstallProject* loaded,
                                    const PackPlan& plan, const std::vector<StreamRecord>& records,
                                    const SetFigures& figures, const SolidRecords* solid = nullptr);

// The project document's text: the project's lines with CR LF, its first line declaring the code
// page (encoding="GB2312" or encoding="Big5").
std::string ProjectDocument(const tarv::InstallProject& project, ProjectCodePage codePage);

}  // namespace tarvpack
