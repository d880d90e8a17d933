// Both programs run as administrator, the setup from a folder that others may write to (a download
// folder): a DLL planted beside a program must never be loaded in place of a system one.
#pragma once

namespace tarv {

// Loads DLLs from system32 only and takes the current folder out of the search. Call first thing,
// before anything can load a DLL. Both calls are missing on Windows 9x and early NT versions,
// where nothing can be done.
void RestrictDllSearch();

}  // namespace tarv
