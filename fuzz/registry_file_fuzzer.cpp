// Fuzz target for registry scripts: any bytes are read line by line and applied to a target that
// checks what it is asked. Every line taken as a key or a value must be rebuilt exactly from the
// parts it was split into, and values may only be written while a key is open.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "text/code_page.h"
#include "text/registry_script.h"

namespace {

using tarv::BoundString;
using tarv::RegistryRoot;
using tarv::RegistryScriptLine;

void Check(bool condition) {
    if (!condition) std::abort();
}

const char* RootName(RegistryRoot root) {
    switch (root) {
    case RegistryRoot::kClassesRoot:
        return "HKEY_CLASSES_ROOT";
    case RegistryRoot::kCurrentUser:
        return "HKEY_CURRENT_USER";
    case RegistryRoot::kLocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case RegistryRoot::kUsers:
        return "HKEY_USERS";
    case RegistryRoot::kCurrentConfig:
        return "HKEY_CURRENT_CONFIG";
    }
    std::abort();
}

// Opens every other key it is asked for, so that both outcomes are exercised.
class CheckingTarget : public tarv::RegistryScriptTarget {
public:
    bool OpenKey(RegistryRoot root, const BoundString& keyPath) override {
        (void)RootName(root);
        Check(!keyPath.IsEmpty() && keyPath.Length() <= tarv::kRegistryScriptLineLimit);
        BoundString joined;
        bool first = true;
        for (const BoundString& level : tarv::RegistryKeyLevels(keyPath)) {
            if (!first) joined += "\\";
            joined += level;
            first = false;
        }
        Check(joined == keyPath);
        open_ = (++opens_ % 2) == 1;
        return open_;
    }
    void CloseKey() override { open_ = false; }
    void SetString(const BoundString& name, const BoundString& data) override {
        Check(open_);
        Check(name.Find("\"") == 0);
        Check(name.Bytes().find('\0') == std::string::npos && data.Bytes().find('\0') == std::string::npos);
        ++values_;
    }
    bool IsOpen() const { return open_; }

private:
    bool open_ = false;
    unsigned opens_ = 0;
    unsigned values_ = 0;
};

// Each key or value line is exactly the text its parts make.
void CheckLines(std::FILE* file) {
    BoundString line;
    while (tarv::ReadRegistryScriptLine(file, line)) {
        Check(line.Length() <= tarv::kRegistryScriptLineLimit + 1);
        const RegistryScriptLine parsed = tarv::ParseRegistryScriptLine(line);
        if (parsed.kind == RegistryScriptLine::Kind::kKey) {
            Check(line == "[" + BoundString(RootName(parsed.root)) + "\\" + parsed.keyPath + "]\r\n");
        } else if (parsed.kind == RegistryScriptLine::Kind::kValue) {
            Check(line == "\"" + parsed.name + "\"=\"" + parsed.data + "\"\r\n");
        } else if (parsed.kind == RegistryScriptLine::Kind::kEmpty) {
            Check(line == "\r\n");
        }
    }
}

std::FILE* OpenBytes(const uint8_t* data, size_t size) {
    return fmemopen(const_cast<uint8_t*>(data), size, "rb");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    for (unsigned code_page : {1252u, 950u}) {
        tarv::CodePageScope scope(code_page);
        (void)tarv::ParseRegistryScriptLine(BoundString(reinterpret_cast<const char*>(data), size));
        if (std::FILE* file = OpenBytes(data, size)) {
            CheckLines(file);
            std::fclose(file);
        }
        if (std::FILE* file = OpenBytes(data, size)) {
            CheckingTarget target;
            tarv::RunRegistryScript(file, target);
            Check(!target.IsOpen());
            std::fclose(file);
        }
    }
    return 0;
}
