// Authenticode signing through the real osslsigncode, with throw-away certificates that the real
// openssl makes: build --sign and sign give files that osslsigncode verify accepts and that list,
// extract and verify read; volumes stay as they were; re-signing replaces the signature; damage is
// told apart from a changed certificate table; every refusal is one clear line with its exit code
// and leaves the files as they were; the password never appears on a command line. The tests skip
// only where osslsigncode or openssl is not installed (as under Wine, which cannot wait for a Linux
// program); the runner and the command-line quoting are tested everywhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "child_process.h"
#include "payload/pe_signature.h"
#include "signing.h"
#include "tarvpack_test_support.h"

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>
#endif

namespace tarvpack::test {
namespace {

namespace fs = std::filesystem;

const char kPassword[] = "Tarv test pass 7";

void Put16(std::string& s, std::size_t at, uint16_t v) { std::memcpy(&s[at], &v, 2); }
void Put32(std::string& s, std::size_t at, uint32_t v) { std::memcpy(&s[at], &v, 4); }

// A PE32 program image as a linker lays it out: headers up to 0x400, then one section of random
// bytes that ends the image, so that the payload follows it as it follows a real setup.exe.
std::string PeStub() {
    std::string image(0x400, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    Put32(image, 0x3C, 0x80);
    std::memcpy(&image[0x80], "PE\0\0", 4);
    Put16(image, 0x84, 0x14C);   // i386
    Put16(image, 0x86, 1);       // one section
    Put16(image, 0x94, 224);     // optional header size
    Put16(image, 0x96, 0x0102);  // executable, 32-bit
    const std::size_t opt = 0x98;
    Put16(image, opt, 0x10B);        // PE32
    Put32(image, opt + 16, 0x1000);  // entry point
    Put32(image, opt + 28, 0x400000);
    Put32(image, opt + 32, 0x1000);  // section alignment
    Put32(image, opt + 36, 0x200);   // file alignment
    Put16(image, opt + 48, 4);       // subsystem version 4.0
    Put32(image, opt + 56, 0x2000);  // image size
    Put32(image, opt + 60, 0x400);   // header size
    Put16(image, opt + 68, 2);       // GUI
    Put32(image, opt + 92, 16);      // data directories
    const std::size_t section = opt + 224;
    std::memcpy(&image[section], ".text", 5);
    Put32(image, section + 8, 0x800);
    Put32(image, section + 12, 0x1000);
    Put32(image, section + 16, 0x800);
    Put32(image, section + 20, 0x400);
    Put32(image, section + 36, 0x60000020);
    return image + RandomBytes(0x800, 5);
}

// Sets PATH for the scope of a test.
class ScopedPath {
public:
    explicit ScopedPath(const std::string& value) {
        if (const char* old = std::getenv("PATH")) old_ = old;
        Set(value);
    }
    ~ScopedPath() { Set(old_); }
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;

private:
    static void Set(const std::string& value) {
#ifdef _WIN32
        _putenv_s("PATH", value.c_str());
#else
        setenv("PATH", value.c_str(), 1);
#endif
    }
    std::string old_;
};

// A program from PATH run with `args`; fails the test when it does not end with 0.
ChildRun Run(const fs::path& program, const std::vector<std::string>& args) {
    const ChildRun run = RunProgram(program, args);
    EXPECT_TRUE(run.started) << program << ": " << run.failure;
    EXPECT_EQ(run.exitCode, 0) << program << " " << args[0] << ":\n" << run.output;
    return run;
}

// Two throw-away signers, made once for all the tests: a self-signed RSA 2048 certificate with its
// key in a PKCS#12 file and as an encrypted PEM key, the password in a file; and a second,
// unrelated certificate with a plain key.
struct Signers {
    tarv::test::TempDir dir;
    fs::path osslsigncode, openssl;
    std::string Path(const char* name) const { return (fs::u8path(dir.Path()) / name).u8string(); }
};

Signers* MakeSigners() {
    auto signers = std::make_unique<Signers>();
    signers->osslsigncode = FindOnPath("osslsigncode");
    signers->openssl = FindOnPath("openssl");
    if (signers->osslsigncode.empty() || signers->openssl.empty()) return signers.release();
    Signers& s = *signers;
    tarv::test::WriteBytes(s.Path("password.txt"), std::string(kPassword) + "\n");
    tarv::test::WriteBytes(s.Path("wrong-password.txt"), "not the password\n");
    for (const char* name : {"first", "second"}) {
        const std::string n = name;
        Run(s.openssl,
            {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", s.Path((n + "-key.pem").c_str()),
             "-out", s.Path((n + "-cert.pem").c_str()), "-days", "2", "-subj", "/CN=Tarv test signer " + n});
    }
    Run(s.openssl, {"pkcs12", "-export", "-inkey", s.Path("first-key.pem"), "-in", s.Path("first-cert.pem"),
                    "-out", s.Path("first.p12"), "-passout", "file:" + s.Path("password.txt")});
    Run(s.openssl, {"pkey", "-in", s.Path("first-key.pem"), "-aes256", "-passout",
                    "file:" + s.Path("password.txt"), "-out", s.Path("first-key-encrypted.pem")});
    return signers.release();
}

class Signing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { signers_ = MakeSigners(); }
    static void TearDownTestSuite() {
        delete signers_;
        signers_ = nullptr;
    }

    void SetUp() override {
        if (signers_->osslsigncode.empty() || signers_->openssl.empty())
            GTEST_SKIP()
                << "osslsigncode or openssl is not installed (not in PATH); scripts/bootstrap installs both";
        w.Write("stub.exe", PeStub());
        w.Write("app/a.txt", TextBytes(9000, 1));
        w.Write("app/b.bin", RandomBytes(6000, 2));
        w.Write("app/sub/c.txt", "abcd");
        w.Write("desc.ini", DescriptionHead("VolumeSize = 5000\n") +
                                "Uninstaller = none\n[Files]\nFolder = app -> [InstallDir]\n");
    }

    static std::string S(const char* name) { return signers_->Path(name); }
    static std::vector<std::string> Pkcs12() {
        return {"--pkcs12", S("first.p12"), "--password-file", S("password.txt")};
    }

    // osslsigncode's own verdict, with `cert` as the only trusted root.
    bool OsslsigncodeAccepts(const std::string& setup, const char* cert = "first-cert.pem") const {
        const ChildRun run =
            RunProgram(signers_->osslsigncode, {"verify", "-CAfile", S(cert), "-in", w.Arg(setup)});
        return run.started && run.exitCode == 0;
    }

    // The certificate table that a signed file ends with: its offset and size.
    std::pair<int64_t, int64_t> Table(const std::string& setup) const {
        const std::string bytes = w.Read(setup);
        const tarv::SignatureFields f =
            tarv::FindSignatureFields(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        return {f.certificateTable, f.certificateSize};
    }

    // Signed, verified and read by list, verify and extract, with every file as packed and the
    // volumes exactly those of `unsignedSet`; the signed part equal to the unsigned setup file but
    // for the checksum and the certificate-table entry.
    void ExpectSignedSet(const std::string& folder, const std::string& unsignedSet,
                         const char* cert = "first-cert.pem") {
        const std::string setup = folder + "/Setup.exe";
        EXPECT_TRUE(OsslsigncodeAccepts(setup, cert));
        const RunResult verify = w.Run({"verify", w.Arg(setup)});
        EXPECT_EQ(verify.code, 0) << verify.err;
        EXPECT_NE(verify.out.find("3 volume(s)"), std::string::npos) << verify.out;
        EXPECT_NE(verify.out.find("integrity records intact"), std::string::npos) << verify.out;
        const auto table = Table(setup);
        const std::string original = w.Read(unsignedSet + "/Setup.exe");
        EXPECT_EQ(table.first, static_cast<int64_t>(original.size()));
        EXPECT_EQ(table.first + table.second, static_cast<int64_t>(w.Read(setup).size()));
        const RunResult list = w.Run({"list", w.Arg(setup)});
        EXPECT_EQ(list.code, 0) << list.err;
        EXPECT_NE(list.out.find("Signature      certificate table of " + std::to_string(table.second) +
                                " bytes at " + std::to_string(table.first)),
                  std::string::npos)
            << list.out;
        std::string signedPart = w.Read(setup).substr(0, original.size());
        const std::size_t checksum = 0x98 + 64, entry = 0x98 + 96 + 32;
        signedPart.replace(checksum, 4, original, checksum, 4);
        signedPart.replace(entry, 8, original, entry, 8);
        EXPECT_TRUE(signedPart == original) << "signing changed more than the checksum and the table's entry";
        for (const char* volume : {"/Setup2.Cab", "/Setup3.Cab"})
            EXPECT_TRUE(w.Read(folder + volume) == w.Read(unsignedSet + volume)) << volume << " changed";
        const std::string x = folder + "-extracted";
        const RunResult extract = w.Run({"extract", w.Arg(setup), w.Arg(x)});
        ASSERT_EQ(extract.code, 0) << extract.err;
        for (const char* file : {"a.txt", "b.bin", "sub/c.txt"})
            EXPECT_TRUE(w.Read(x + "/InstallDir/" + file) == w.Read(std::string("app/") + file)) << file;
    }

    // The unsigned set in `folder`.
    void BuildUnsigned(const std::string& folder) {
        w.MakeFolder(folder);
        const RunResult build = w.Build({}, "desc.ini", folder + "/Setup.exe");
        ASSERT_EQ(build.code, 0) << build.err;
    }

    // Every file below `folder` with its bytes.
    std::vector<std::pair<std::string, std::string>> Snapshot(const std::string& folder) const {
        std::vector<std::pair<std::string, std::string>> files;
        for (const std::string& name : w.List(folder)) files.emplace_back(name, w.Read(folder + "/" + name));
        return files;
    }

    static Signers* signers_;
    Workspace w;
};

Signers* Signing::signers_ = nullptr;

// build --sign with each form of key: a signed setup file, readable, with the volumes unchanged.
TEST_F(Signing, BuildSignsWithEachFormOfKey) {
    ASSERT_NO_FATAL_FAILURE(BuildUnsigned("plain"));
    const struct {
        const char* name;
        std::vector<std::string> key;
    } cases[] = {
        {"pkcs12", Pkcs12()},
        {"encrypted-pem",
         {"--cert", S("first-cert.pem"), "--key", S("first-key-encrypted.pem"), "--password-file",
          S("password.txt")}},
        {"plain-pem", {"--cert", S("first-cert.pem"), "--key", S("first-key.pem")}},
        {"with-description",
         {"--description", "Viewer 2.0", "--url", "https://tarvsoft.example/viewer", "--pkcs12",
          S("first.p12"), "--password-file", S("password.txt")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--sign"};
        args.insert(args.end(), c.key.begin(), c.key.end());
        const std::string folder = std::string("signed-") + c.name;
        w.MakeFolder(folder);
        const RunResult build = w.Build(args, "desc.ini", folder + "/Setup.exe");
        ASSERT_EQ(build.code, 0) << build.err;
        EXPECT_NE(build.out.find("signed " + w.Arg(folder + "/Setup.exe") + ": certificate table of "),
                  std::string::npos)
            << build.out;
        EXPECT_EQ(w.List(folder), (std::vector<std::string>{"Setup.exe", "Setup2.Cab", "Setup3.Cab"}));
        ExpectSignedSet(folder, "plain");
    }
}

// sign on an unsigned set; then again with another certificate, which replaces the first
// signature rather than adding one beside it.
TEST_F(Signing, SignAndSignAgain) {
    ASSERT_NO_FATAL_FAILURE(BuildUnsigned("plain"));
    ASSERT_NO_FATAL_FAILURE(BuildUnsigned("out"));
    EXPECT_FALSE(OsslsigncodeAccepts("out/Setup.exe"));
    std::vector<std::string> args = {"sign", w.Arg("out/Setup.exe")};
    for (const std::string& a : Pkcs12()) args.push_back(a);
    RunResult sign = w.Run(args);
    ASSERT_EQ(sign.code, 0) << sign.err;
    EXPECT_EQ(sign.out.find("replaced"), std::string::npos) << sign.out;
    ExpectSignedSet("out", "plain");
    const auto first = Table("out/Setup.exe");

    sign =
        w.Run({"sign", w.Arg("out/Setup.exe"), "--cert", S("second-cert.pem"), "--key", S("second-key.pem")});
    ASSERT_EQ(sign.code, 0) << sign.err;
    EXPECT_NE(sign.out.find("(its earlier signature replaced)"), std::string::npos) << sign.out;
    EXPECT_EQ(Table("out/Setup.exe").first, first.first);
    ExpectSignedSet("out", "plain", "second-cert.pem");
    EXPECT_FALSE(OsslsigncodeAccepts("out/Setup.exe", "first-cert.pem")) << "the first signature is gone";
    EXPECT_EQ(w.List("out"), (std::vector<std::string>{"Setup.exe", "Setup2.Cab", "Setup3.Cab"}));
}

// A changed byte of the signed part is our record's business; one of the certificate table only
// the signature's.
TEST_F(Signing, DamageInTheSignedPartAndInTheCertificateTable) {
    std::vector<std::string> args = {"--sign"};
    for (const std::string& a : Pkcs12()) args.push_back(a);
    ASSERT_EQ(w.Build(args).code, 0);
    const std::string good = w.Read("out/Setup.exe");
    const auto table = Table("out/Setup.exe");
    const struct {
        const char* name;
        int64_t at;
        int verifyCode;
        const char* message;  // of verify
    } cases[] = {
        {"a byte of the stub's section", 0x500, 1, "do not match its integrity record"},
        {"a byte of the first stream", 0xE00, 1, ""},
        {"a byte of the integrity record's CRC", table.first - 76 - 32 + 26, 1,
         "the integrity record is damaged"},
        {"a byte inside the certificate table", table.first + table.second / 2, 0, "OK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        bytes[static_cast<std::size_t>(c.at)] ^= 0x20;
        w.Write("out/Setup.exe", bytes);
        const RunResult verify = w.Run({"verify", w.Arg("out/Setup.exe")});
        EXPECT_EQ(verify.code, c.verifyCode) << verify.err;
        EXPECT_NE((verify.out + verify.err).find(c.message), std::string::npos) << verify.out << verify.err;
        EXPECT_FALSE(OsslsigncodeAccepts("out/Setup.exe"));
    }
}

// Each refusal: one clear line, its exit code, the files as they were and no temporary file left;
// the password in no output.
TEST_F(Signing, RefusalsLeaveEverythingAsItWas) {
    ASSERT_NO_FATAL_FAILURE(BuildUnsigned("out"));
    ASSERT_NO_FATAL_FAILURE(BuildUnsigned("damaged"));
    std::string damaged = w.Read("damaged/Setup.exe");
    damaged[0x1000] ^= 1;
    w.Write("damaged/Setup.exe", damaged);
    w.Write("not-a-key.p12", "not a PKCS#12 file\n");
    const std::string setup = w.Arg("out/Setup.exe");
    const std::string p12 = S("first.p12"), pass = S("password.txt"), wrong = S("wrong-password.txt");
    const std::string noPath = w.Arg("no-programs-here");
    const struct {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::string message;
        std::string path;  // PATH for the run; empty: as it is
    } cases[] = {
        {"wrong password",
         {"sign", setup, "--pkcs12", p12, "--password-file", wrong},
         5,
         "out/Setup.exe: error: osslsigncode could not sign it: ",
         ""},
        {"wrong password for the PEM key",
         {"sign", setup, "--cert", S("first-cert.pem"), "--key", S("first-key-encrypted.pem"),
          "--password-file", wrong},
         5,
         "out/Setup.exe: error: osslsigncode could not sign it: ",
         ""},
        // Nobody to type one: an error, not a wait.
        {"no password for the encrypted key",
         {"sign", setup, "--cert", S("first-cert.pem"), "--key", S("first-key-encrypted.pem")},
         5,
         "osslsigncode could not sign it: ",
         ""},
        {"not a PKCS#12 file",
         {"sign", setup, "--pkcs12", w.Arg("not-a-key.p12"), "--password-file", pass},
         5,
         "osslsigncode could not sign it: ",
         ""},
        {"missing key file",
         {"sign", setup, "--cert", S("first-cert.pem"), "--key", w.Arg("missing-key.pem")},
         3,
         "missing-key.pem: error: cannot be read (the --key file)",
         ""},
        {"missing PKCS#12 file",
         {"sign", setup, "--pkcs12", w.Arg("missing.p12")},
         3,
         "missing.p12: error: cannot be read (the --pkcs12 file)",
         ""},
        {"missing password file",
         {"sign", setup, "--pkcs12", p12, "--password-file", w.Arg("missing.txt")},
         3,
         "missing.txt: error: cannot be read (the --password-file file)",
         ""},
        {"no osslsigncode",
         {"sign", setup, "--pkcs12", p12, "--password-file", pass},
         5,
         "error: osslsigncode is not installed (not found in PATH)",
         noPath},
        {"a volume",
         {"sign", w.Arg("out/Setup2.Cab"), "--pkcs12", p12, "--password-file", pass},
         1,
         "Setup2.Cab: error: cannot be signed: it is no PE program image",
         ""},
        {"a damaged setup file",
         {"sign", w.Arg("damaged/Setup.exe"), "--pkcs12", p12, "--password-file", pass},
         1,
         "a damaged setup file is not signed",
         ""},
        {"no setup file",
         {"sign", w.Arg("out/none.exe"), "--pkcs12", p12, "--password-file", pass},
         1,
         "none.exe: error: no such setup file",
         ""},
        {"two keys",
         {"sign", setup, "--pkcs12", p12, "--cert", S("first-cert.pem")},
         2,
         "give either --pkcs12 or --cert with --key, not both",
         ""},
        {"a certificate without key",
         {"sign", setup, "--cert", S("first-cert.pem")},
         2,
         "--cert needs --key FILE",
         ""},
        {"no key at all",
         {"sign", setup},
         2,
         "signing needs --pkcs12 FILE, or --cert FILE and --key FILE",
         ""},
        {"no setup file named", {"sign", "--pkcs12", p12}, 2, "sign needs a SETUP.exe", ""},
        {"an option without its value",
         {"sign", setup, "--password-file", ""},
         2,
         "--password-file needs a file name",
         ""},
        {"build: wrong password",
         {"build", w.Arg("desc.ini"), "-o", w.Arg("new/Setup.exe"), "--stub", w.Arg("stub.exe"), "--sign",
          "--pkcs12", p12, "--password-file", wrong},
         5,
         "new/Setup.exe: error: osslsigncode could not sign it: ",
         ""},
        {"build: a stub that is no program image",
         {"build", w.Arg("desc.ini"), "-o", w.Arg("new/Setup.exe"), "--stub", w.Arg("app/a.txt"), "--sign",
          "--pkcs12", p12, "--password-file", pass},
         3,
         "--sign cannot sign a setup file behind this stub: it is no PE program image",
         ""},
        {"build: no osslsigncode",
         {"build", w.Arg("desc.ini"), "-o", w.Arg("new/Setup.exe"), "--stub", w.Arg("stub.exe"), "--sign",
          "--pkcs12", p12, "--password-file", pass},
         5,
         "osslsigncode is not installed",
         noPath},
        {"build: signing options without --sign",
         {"build", w.Arg("desc.ini"), "-o", w.Arg("new/Setup.exe"), "--stub", w.Arg("stub.exe"), "--pkcs12",
          p12},
         2,
         "the signing options go with --sign",
         ""},
    };
    w.MakeFolder("new");
    const auto before = Snapshot("out");
    const auto damagedBefore = Snapshot("damaged");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ScopedPath> path;
        if (!c.path.empty()) path = std::make_unique<ScopedPath>(c.path);
        const RunResult r = w.Run(c.args);
        path.reset();
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        if (c.code != 2) {
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line:\n" << r.err;
        }
        EXPECT_EQ(r.out, "");
        EXPECT_EQ((r.out + r.err).find(kPassword), std::string::npos);
        EXPECT_TRUE(Snapshot("out") == before) << "out/ changed";
        EXPECT_TRUE(Snapshot("damaged") == damagedBefore) << "damaged/ changed";
        EXPECT_EQ(w.List("new"), std::vector<std::string>{});
    }
}

#ifndef _WIN32
// osslsigncode gets the password file's name, never the password: what it was started with,
// recorded by a stand-in in PATH that hands on to the real one.
TEST_F(Signing, ThePasswordIsNeverOnACommandLine) {
    ASSERT_NO_FATAL_FAILURE(BuildUnsigned("out"));
    // PATH holds only bin/: the stand-in uses no program but the real one.
    w.Write("bin/osslsigncode", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"${0%/*}/arguments.txt\"\nexec '" +
                                    signers_->osslsigncode.string() + "' \"$@\"\n");
    fs::permissions(w.Path("bin/osslsigncode"), fs::perms::owner_all);
    const ScopedPath path(w.Arg("bin"));
    std::vector<std::string> args = {"sign", w.Arg("out/Setup.exe")};
    for (const std::string& a : Pkcs12()) args.push_back(a);
    const RunResult sign = w.Run(args);
    ASSERT_EQ(sign.code, 0) << sign.err;
    const std::string arguments = w.Read("bin/arguments.txt");
    EXPECT_NE(arguments.find("-readpass\n" + S("password.txt") + "\n"), std::string::npos) << arguments;
    EXPECT_EQ(arguments.find(kPassword), std::string::npos) << arguments;
    EXPECT_EQ(arguments.find("-pass\n"), std::string::npos) << arguments;
    EXPECT_TRUE(OsslsigncodeAccepts("out/Setup.exe"));
}

// What osslsigncode leaves is checked before it replaces anything: stand-ins in PATH that sign with
// the real one and then spoil the result, or fail in their own ways. The setup file stays as it
// was, and no temporary file is left.
TEST_F(Signing, ASpoiltSignedCopyNeverReplacesTheSetupFile) {
    ASSERT_NO_FATAL_FAILURE(BuildUnsigned("out"));
    const std::string real = "'" + signers_->osslsigncode.string() + "' \"$@\" >/dev/null || exit $?\n";
    const std::string dd = FindOnPath("dd").string();
    ASSERT_FALSE(dd.empty());
    // The last argument is the output file.
    const std::string output = "for out; do :; done\n";
    const struct {
        const char* name;
        std::string script;
        const char* message;
    } cases[] = {
        {"writes nothing", "exit 0\n",
         "osslsigncode's signed file is missing; the setup file is left as it was"},
        {"appends a byte", real + output + "printf x >> \"$out\"\n",
         "does not end with a certificate table right after the trailer"},
        {"changes the stub",
         real + output + "printf Z | '" + dd + "' of=\"$out\" bs=1 seek=1280 conv=notrunc 2>/dev/null\n",
         "its byte at offset 1280 differs from the unsigned file's"},
        {"fails silently", "exit 1\n", "osslsigncode could not sign it: it ended with exit code 1"},
        {"is killed", "kill -9 $$\n", "osslsigncode could not sign it: ended by signal 9"},
    };
    const auto before = Snapshot("out");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.Write("bin/osslsigncode", "#!/bin/sh\n" + c.script);
        fs::permissions(w.Path("bin/osslsigncode"), fs::perms::owner_all);
        std::vector<std::string> args = {"sign", w.Arg("out/Setup.exe")};
        for (const std::string& a : Pkcs12()) args.push_back(a);
        const ScopedPath path(w.Arg("bin"));
        const RunResult r = w.Run(args);
        EXPECT_EQ(r.code, 5) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(Snapshot("out") == before) << "out/ changed";
    }
}
#endif

TEST(SigningOutput, TheLineThatSaysWhy) {
    const struct {
        const char* output;
        const char* reason;
    } cases[] = {
        {"Failed to parse PKCS#12 file: k.p12 (Wrong password?)\n"
         "4089DA504D7F0000:error:11800071:PKCS12 routines:PKCS12_parse:mac verify "
         "failure:p12_kiss.c:71:\nFailed\n",
         "Failed to parse PKCS#12 file: k.p12 (Wrong password?)"},
        {"Enter PEM pass phrase:\r\nEnter PEM pass phrase:\r\n  Failed to decode private key file: k.pem  "
         "\r\n",
         "Failed to decode private key file: k.pem"},
        {"40F9:error:0680008E:asn1 encoding routines::not enough data\nFailed\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(OsslsigncodeReason(c.output), c.reason) << c.output;
    EXPECT_EQ(OsslsigncodeReason(std::string(500, 'x')).size(), 303u);
}

// Arguments reach a Windows program exactly as given: blanks, quotes and backslashes included.
TEST(ChildProcess, WindowsCommandLines) {
    const struct {
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {{"sign", "-in", "C:\\Setup.exe"}, "sign -in C:\\Setup.exe"},
        {{"C:\\Program Files\\x.exe", ""}, "\"C:\\Program Files\\x.exe\" \"\""},
        {{"a\"b", "c d\\", "e\\\\\"f", "\\\\server\\share\\"},
         "\"a\\\"b\" \"c d\\\\\" \"e\\\\\\\\\\\"f\" \\\\server\\share\\"},
        {{"tab\there", "new\nline"}, "\"tab\there\" \"new\nline\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowsCommandLine(c.args), c.line);
#ifdef _WIN32
        // The system's own parser gives the arguments back.
        const std::string line = "program.exe " + WindowsCommandLine(c.args);
        std::wstring wide(line.size(), L'\0');
        wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, line.data(),
                                                                 static_cast<int>(line.size()), &wide[0],
                                                                 static_cast<int>(wide.size()))));
        int count = 0;
        wchar_t** parsed = CommandLineToArgvW(wide.c_str(), &count);
        ASSERT_NE(parsed, nullptr);
        ASSERT_EQ(count, static_cast<int>(c.args.size()) + 1) << line;
        for (std::size_t i = 0; i < c.args.size(); ++i)
            EXPECT_EQ(fs::path(parsed[i + 1]).u8string(), c.args[i]);
        LocalFree(parsed);
#endif
    }
}

// A program found in PATH runs with its arguments untouched by any shell, its output and exit code
// collected; a missing one is not started.
TEST(ChildProcess, RunsWithoutAShell) {
#ifdef _WIN32
    const fs::path cmd = FindOnPath("cmd");
    ASSERT_FALSE(cmd.empty()) << "cmd.exe in PATH";
    const ChildRun run = RunProgram(cmd, {"/c", "echo one two& exit 7"});
    EXPECT_TRUE(run.started) << run.failure;
    EXPECT_EQ(run.exitCode, 7);
    EXPECT_NE(run.output.find("one two"), std::string::npos) << run.output;
#else
    const fs::path printf = FindOnPath("printf");
    ASSERT_FALSE(printf.empty());
    const ChildRun run = RunProgram(printf, {"[%s]", "a b", "$HOME", "x; false", "'q'", "*"});
    EXPECT_TRUE(run.started) << run.failure;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "[a b][$HOME][x; false]['q'][*]");
    const ChildRun failing = RunProgram(FindOnPath("false"), {});
    EXPECT_EQ(failing.exitCode, 1);
#endif
    EXPECT_TRUE(FindOnPath("tarv-no-such-program").empty());
    const ChildRun missing = RunProgram(fs::path("tarv-no-such-folder") / "tarv-no-such-program", {});
    EXPECT_FALSE(missing.started);
    EXPECT_NE(missing.failure, "");
}

}  // namespace
}  // namespace tarvpack::test
