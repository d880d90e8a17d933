// Forced into every source of the release programs. The C++ library declares its std::string
// members as instantiated in the library, so the first use of any of them links its whole
// instantiation object (33 KB); with the declarations off for basic_string only, each program
// instantiates just the members it uses and the linker drops the rest.
#include <bits/c++config.h>
#undef _GLIBCXX_EXTERN_TEMPLATE
#define _GLIBCXX_EXTERN_TEMPLATE -1
