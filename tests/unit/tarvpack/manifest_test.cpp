// tarvpack manifest: the winget manifests of real setup files, read back with libyaml, a YAML
// reader of its own; the refusals that leave no file; and the emitter's quoting, round-tripped.
#include <gtest/gtest.h>

#ifndef TARVPACK_HAVE_LIBYAML

TEST(Manifest, NeedsLibyaml) {
    FAIL() << "libyaml (Debian libyaml-dev, pkg-config yaml-0.1) was not found when this test was "
              "configured: the manifests cannot be read back. Run scripts/bootstrap and configure again.";
}

#else

#include <yaml.h>

#include <algorithm>
#include <map>
#include <memory>

#include "sample_stage.h"
#include "tarvpack_test_support.h"
#include "text/sha256.h"
#include "yaml_writer.h"

namespace tarvpack::test {
namespace {

namespace fs = std::filesystem;

// A YAML node as libyaml read it.
struct Yaml {
    enum Kind { kMissing, kScalar, kMap, kList } kind = kMissing;
    std::string value;  // a scalar's text
    yaml_scalar_style_t style = YAML_ANY_SCALAR_STYLE;
    std::vector<std::string> keys;  // a map's, in order
    std::vector<Yaml> items;        // a map's values or a list's items

    const Yaml& operator[](const std::string& key) const {
        static const Yaml missing;
        const auto at = std::find(keys.begin(), keys.end(), key);
        return kind == kMap && at != keys.end() ? items[static_cast<std::size_t>(at - keys.begin())]
                                                : missing;
    }
    const Yaml& operator[](std::size_t i) const {
        static const Yaml missing;
        return kind == kList && i < items.size() ? items[i] : missing;
    }
    // A text written as a text: double-quoted, so that no reader resolves it to anything else.
    bool IsQuoted() const { return kind == kScalar && style == YAML_DOUBLE_QUOTED_SCALAR_STYLE; }
};

Yaml Convert(yaml_document_t* document, yaml_node_t* node) {
    Yaml y;
    if (node == nullptr) return y;
    switch (node->type) {
    case YAML_SCALAR_NODE:
        y.kind = Yaml::kScalar;
        y.value.assign(reinterpret_cast<const char*>(node->data.scalar.value), node->data.scalar.length);
        y.style = node->data.scalar.style;
        break;
    case YAML_MAPPING_NODE:
        y.kind = Yaml::kMap;
        for (yaml_node_pair_t* p = node->data.mapping.pairs.start; p < node->data.mapping.pairs.top; ++p) {
            y.keys.push_back(Convert(document, yaml_document_get_node(document, p->key)).value);
            y.items.push_back(Convert(document, yaml_document_get_node(document, p->value)));
        }
        break;
    case YAML_SEQUENCE_NODE:
        y.kind = Yaml::kList;
        for (yaml_node_item_t* i = node->data.sequence.items.start; i < node->data.sequence.items.top; ++i)
            y.items.push_back(Convert(document, yaml_document_get_node(document, *i)));
        break;
    default:
        break;
    }
    return y;
}

// The one document of `text`; a test failure (and a missing node) when libyaml refuses it or
// finds more than one.
Yaml Parse(const std::string& text) {
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    Yaml root;
    yaml_document_t document;
    if (!yaml_parser_load(&parser, &document)) {
        ADD_FAILURE() << "libyaml: " << (parser.problem ? parser.problem : "?") << " at line "
                      << parser.problem_mark.line + 1 << ":\n"
                      << text;
    } else {
        root = Convert(&document, yaml_document_get_root_node(&document));
        yaml_document_delete(&document);
        yaml_document_t next;
        if (yaml_parser_load(&parser, &next)) {
            EXPECT_EQ(yaml_document_get_root_node(&next), nullptr) << "a second document:\n" << text;
            yaml_document_delete(&next);
        }
    }
    yaml_parser_delete(&parser);
    return root;
}

// Every scalar of the tree is double-quoted, but those at keys named in `numbers`, which are plain.
void ExpectQuotedTexts(const Yaml& y, const std::string& where, const std::vector<std::string>& numbers) {
    if (y.kind == Yaml::kList)
        for (std::size_t i = 0; i < y.items.size(); ++i)
            ExpectQuotedTexts(y.items[i], where + "[" + std::to_string(i) + "]", numbers);
    for (std::size_t i = 0; y.kind == Yaml::kMap && i < y.items.size(); ++i) {
        const Yaml& v = y.items[i];
        const bool number = std::find(numbers.begin(), numbers.end(), y.keys[i]) != numbers.end();
        if (v.kind != Yaml::kScalar) {
            ExpectQuotedTexts(v, where + "." + y.keys[i], numbers);
        } else if (number) {
            EXPECT_EQ(v.style, YAML_PLAIN_SCALAR_STYLE) << where << "." << y.keys[i];
        } else {
            EXPECT_TRUE(v.IsQuoted()) << where << "." << y.keys[i] << " = " << v.value;
        }
    }
}

// --- The emitter ---

TEST(YamlWriter, TextsThatNeedQuotingRoundTrip) {
    const std::vector<std::string> texts = {
        "key: value",
        "# no comment",
        " leading blank",
        "trailing blank ",
        "say \"hi\"",
        "C:\\Program Files\\",
        "two\nlines",
        "cr\r\nlf",
        "tab\there",
        "yes",
        "no",
        "null",
        "~",
        "true",
        "1.10",
        "3010",
        "0x1F",
        "",
        "-",
        "- item",
        "[a, b]",
        "{a: b}",
        "&anchor",
        "*alias",
        "!tag",
        "%directive",
        "@",
        "`",
        "|",
        ">",
        "'single'",
        "\x01\x1F\x7F",
        "\xC2\x85 NEL",
        "\xE2\x80\xA8 LS",
        "\xE2\x80\xA9 PS",
        "\xEF\xBB\xBF BOM",
        "\xEF\xBF\xBE",
        "笔记本 1.0",
        "\xF0\x9F\x93\x9D 4 bytes",
        "---",
        "...",
        "a #b",
        "\\x41 is not A",
        "\xC2\x9F C1",
    };
    YamlNode root = YamlNode::Map();
    YamlNode list = YamlNode::List();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        root.Add("K" + std::to_string(i), YamlNode::Text(texts[i]));
        list.Add(YamlNode::Text(texts[i]));
    }
    root.Add("List", std::move(list));
    // Keys are texts too: one that is no plain word.
    root.Add("a key: with \"quotes\"", YamlNode::Text("v"));
    const Yaml y = Parse(YamlDocument({"a comment"}, root));
    ASSERT_EQ(y.kind, Yaml::kMap);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(y["K" + std::to_string(i)].value, texts[i]) << "text " << i;
        EXPECT_TRUE(y["K" + std::to_string(i)].IsQuoted()) << "text " << i;
        EXPECT_EQ(y["List"][i].value, texts[i]) << "list item " << i;
    }
    EXPECT_EQ(y["a key: with \"quotes\""].value, "v");
}

TEST(YamlWriter, NestingNumbersAndEmptyCollections) {
    YamlNode inner = YamlNode::Map();
    inner.Add("Deep", YamlNode::List().Add(YamlNode::Number(-2147483648LL)).Add(YamlNode::Text("x")));
    YamlNode root = YamlNode::Map();
    root.Add("Items",
             YamlNode::List()
                 .Add(YamlNode::Map().Add("Code", YamlNode::Number(3010)).Add("Inner", std::move(inner)))
                 .Add(YamlNode::List().Add(YamlNode::Number(4294967295LL)))
                 .Add(YamlNode::Map()))
        .Add("Empty", YamlNode::List())
        .Add("After", YamlNode::Text("end"));
    const Yaml y = Parse(YamlDocument({}, root));
    EXPECT_EQ(y["Items"][0]["Code"].value, "3010");
    EXPECT_EQ(y["Items"][0]["Code"].style, YAML_PLAIN_SCALAR_STYLE);
    EXPECT_EQ(y["Items"][0]["Inner"]["Deep"][0].value, "-2147483648");
    EXPECT_EQ(y["Items"][0]["Inner"]["Deep"][1].value, "x");
    EXPECT_EQ(y["Items"][1][0].value, "4294967295");
    EXPECT_EQ(y["Items"][2].kind, Yaml::kMap);
    EXPECT_TRUE(y["Items"][2].keys.empty());
    EXPECT_EQ(y["Empty"].kind, Yaml::kList);
    EXPECT_TRUE(y["Empty"].items.empty());
    EXPECT_EQ(y["After"].value, "end") << "the map goes on after its nested collections";
    EXPECT_EQ(y.keys, (std::vector<std::string>{"Items", "Empty", "After"}));
}

TEST(YamlWriter, BytesThatAreNoUtf8BecomeReplacementCharacters) {
    const Yaml y = Parse(YamlDocument({}, YamlNode::Map().Add("K", YamlNode::Text("a\xFF"
                                                                                  "b\xC0\xAF"
                                                                                  "c\xED\xA0\x80"))));
    const std::string r = "\xEF\xBF\xBD";
    EXPECT_EQ(y["K"].value, "a" + r + "b" + r + r + "c" + r + r + r);
}

// --- The manifests of real setup files ---

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// What the manifests of one product must say.
struct Expected {
    std::string id, name, version, publisher;
    std::string url = "https://example.com/download/Setup.exe";
    std::string licence = "Proprietary: see the licence agreement";
    std::string description = "Takes notes: \"quick\" ones, #tagged, yes or no.";
};

std::vector<std::string> ManifestArgs(const Workspace& w, const std::string& setup, const Expected& e,
                                      const std::string& folder) {
    return {"manifest",  w.Arg(setup), "--id",          e.id,          "--url", e.url,
            "--licence", e.licence,    "--description", e.description, "-o",    w.Arg(folder)};
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

void ExpectManifests(const Workspace& w, const std::string& setup, const std::string& folder,
                     const Expected& e) {
    const std::string version = w.Read(folder + "/" + e.id + ".yaml");
    const std::string installer = w.Read(folder + "/" + e.id + ".installer.yaml");
    const std::string locale = w.Read(folder + "/" + e.id + ".locale.en-US.yaml");
    EXPECT_EQ(w.List(folder), (std::vector<std::string>{e.id + ".installer.yaml", e.id + ".locale.en-US.yaml",
                                                        e.id + ".yaml"}));
    const std::string schema = "# yaml-language-server: $schema=https://aka.ms/winget-manifest.";
    EXPECT_EQ(FirstLine(version), schema + "version.1.10.0.schema.json");
    EXPECT_EQ(FirstLine(installer), schema + "installer.1.10.0.schema.json");
    EXPECT_EQ(FirstLine(locale), schema + "defaultLocale.1.10.0.schema.json");

    const Yaml v = Parse(version);
    EXPECT_EQ(v.keys, (std::vector<std::string>{"PackageIdentifier", "PackageVersion", "DefaultLocale",
                                                "ManifestType", "ManifestVersion"}));
    EXPECT_EQ(v["PackageIdentifier"].value, e.id);
    EXPECT_EQ(v["PackageVersion"].value, e.version);
    EXPECT_EQ(v["DefaultLocale"].value, "en-US");
    EXPECT_EQ(v["ManifestType"].value, "version");
    EXPECT_EQ(v["ManifestVersion"].value, "1.10.0");
    ExpectQuotedTexts(v, "version", {});

    const Yaml l = Parse(locale);
    EXPECT_EQ(l["PackageIdentifier"].value, e.id);
    EXPECT_EQ(l["PackageVersion"].value, e.version);
    EXPECT_EQ(l["PackageLocale"].value, "en-US");
    EXPECT_EQ(l["Publisher"].value, e.publisher);
    EXPECT_EQ(l["PackageName"].value, e.name);
    EXPECT_EQ(l["License"].value, e.licence);
    EXPECT_EQ(l["ShortDescription"].value, e.description);
    EXPECT_EQ(l["ManifestType"].value, "defaultLocale");
    EXPECT_EQ(l["ManifestVersion"].value, "1.10.0");
    ExpectQuotedTexts(l, "locale", {});

    const Yaml m = Parse(installer);
    EXPECT_EQ(m["PackageIdentifier"].value, e.id);
    EXPECT_EQ(m["PackageVersion"].value, e.version);
    EXPECT_EQ(m["ManifestType"].value, "installer");
    EXPECT_EQ(m["ManifestVersion"].value, "1.10.0");
    ASSERT_EQ(m["Installers"].items.size(), 1u);
    const Yaml& i = m["Installers"][0];
    EXPECT_EQ(i["Architecture"].value, "x86");
    EXPECT_EQ(i["InstallerType"].value, "exe");
    EXPECT_EQ(i["InstallerUrl"].value, e.url);
    EXPECT_EQ(i["InstallerSha256"].value, Upper(tarv::Sha256Hex(w.Read(setup))));
    EXPECT_EQ(i["Scope"].value, "machine");
    EXPECT_EQ(i["ElevationRequirement"].value, "elevatesSelf");
    EXPECT_EQ(i["UpgradeBehavior"].value, "install");
    const Yaml& s = i["InstallerSwitches"];
    EXPECT_EQ(s["Silent"].value, "/S");
    EXPECT_EQ(s["SilentWithProgress"].value, "/S");
    EXPECT_EQ(s["InstallLocation"].value, "/D=<INSTALLPATH>");
    EXPECT_EQ(s["Log"].value, "\"/LOG=<LOGPATH>\"") << "winget puts the path in unquoted";
    // The setup's column of docs/exit-codes.md.
    const std::map<std::string, std::string> responses = {
        {"1", "contactSupport"},  {"2", "contactSupport"},   {"3", "contactSupport"},
        {"4", "cancelledByUser"}, {"5", "contactSupport"},   {"6", "installInProgress"},
        {"7", "contactSupport"},  {"8", "invalidParameter"}, {"11", "contactSupport"},
        {"12", "downgrade"},      {"14", "diskFull"},        {"3010", "rebootRequiredToFinish"},
    };
    std::map<std::string, std::string> found;
    for (const Yaml& code : i["ExpectedReturnCodes"].items) {
        EXPECT_TRUE(found.emplace(code["InstallerReturnCode"].value, code["ReturnResponse"].value).second)
            << "code " << code["InstallerReturnCode"].value << " twice";
    }
    EXPECT_EQ(found, responses);
    ASSERT_EQ(i["AppsAndFeaturesEntries"].items.size(), 1u);
    const Yaml& a = i["AppsAndFeaturesEntries"][0];
    EXPECT_EQ(a["DisplayName"].value, e.name + " " + e.version);
    EXPECT_EQ(a["DisplayVersion"].value, e.version);
    EXPECT_EQ(a["Publisher"].value, e.publisher);
    EXPECT_EQ(a["ProductCode"].value, e.name + " " + e.version) << "the name of the setup's Uninstall key";
    EXPECT_EQ(a["InstallerType"].value, "exe");
    ExpectQuotedTexts(m, "installer", {"InstallerReturnCode"});
}

TEST(Manifest, OfTheSampleProduct) {
    Workspace w;
    if (!StageSampleProduct(w))
        GTEST_SKIP() << "the sample product or the default language file is not reachable from here";
    const RunResult build = w.Build({}, "sample/sample.ini");
    ASSERT_EQ(build.code, 0) << build.err;

    Expected e;
    e.id = "TarvSoft.SampleNotes";
    e.name = "Sample Notes";
    e.version = "1.0";
    e.publisher = "TarvSoft";
    const RunResult run = w.Run(ManifestArgs(w, "out/Setup.exe", e, "manifests/t/TarvSoft/SampleNotes/1.0"));
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ExpectManifests(w, "out/Setup.exe", "manifests/t/TarvSoft/SampleNotes/1.0", e);
}

// Chinese products: their names are GB2312 or Big5 bytes in the setup and UTF-8 in the manifest
// (Big5's 許功蓋 have "\" as trail bytes).
TEST(Manifest, OfChineseProductsInUtf8) {
    const struct {
        const char* codePage;
        const char* name;
        const char* company;
        const char* publisherOption;  // empty: the company
    } products[] = {
        {"gb2312", "笔记本", "天空软件", ""},
        {"big5", "許功蓋", "臺北軟體", "北軟 Ltd."},
    };
    for (const auto& p : products) {
        SCOPED_TRACE(p.codePage);
        Workspace w;
        w.Write("app/a.txt", TextBytes(5000, 3));
        w.Write("desc.ini",
                std::string("[Product]\nName = ") + p.name + "\nVersion = 2.5\nCompany = " + p.company +
                    "\nInstallPath = [Program Files]\\" + p.name + "\nCodePage = " + p.codePage +
                    "\n\n[Setup]\nLanguageFile = lang.lng\n\n[Files]\nFolder = app -> [InstallDir]\n");
        const RunResult build = w.Build();
        ASSERT_EQ(build.code, 0) << build.err;
        Expected e;
        e.id = "Tarv-Soft.Note_Book.Chinese";
        e.name = p.name;
        e.version = "2.5";
        e.publisher = *p.publisherOption ? p.publisherOption : p.company;
        e.description = "记事本：中文的简短说明";
        std::vector<std::string> args = ManifestArgs(w, "out/Setup.exe", e, "m");
        if (*p.publisherOption) args.insert(args.end(), {"--publisher", p.publisherOption});
        const RunResult run = w.Run(args);
        ASSERT_EQ(run.code, 0) << run.err;
        ExpectManifests(w, "out/Setup.exe", "m", e);
    }
}

// Each refusal exits non-zero, says what is wrong, and writes nothing.
TEST(Manifest, RefusalsWriteNoFile) {
    Workspace w;
    w.Write("app/a.txt", TextBytes(3000, 1));
    w.Write("app/b.bin", RandomBytes(30000, 2));
    const std::string files = "\n[Files]\nFolder = app -> [InstallDir]\n";
    w.Write("desc.ini", DescriptionHead() + files);
    ASSERT_EQ(w.Build().code, 0);
    w.MakeFolder("volumes");
    w.MakeFolder("nocompany");
    ASSERT_EQ(w.Build({"--volume-size", "25000"}, "desc.ini", "volumes/Setup.exe").code, 0);
    ASSERT_TRUE(w.Exists("volumes/Setup2.Cab"));
    ASSERT_FALSE(w.Exists("volumes/Setup3.Cab")) << "two volumes: the fewest that are refused";
    std::string head = DescriptionHead();
    head.erase(head.find("Company = TarvSoft\n"), 19);
    w.Write("nocompany.ini", head + files);
    ASSERT_EQ(w.Build({}, "nocompany.ini", "nocompany/Setup.exe").code, 0);
    w.Write("random.exe", "MZ" + RandomBytes(5000, 4));
    std::string damaged = w.Read("out/Setup.exe");
    damaged[Workspace::kStubSize + 100] = static_cast<char>(damaged[Workspace::kStubSize + 100] ^ 0x01);
    w.Write("damaged/Setup.exe", damaged);

    const std::vector<std::string> good = {
        "--id",      "TarvSoft.Viewer", "--url",         "https://example.com/Setup.exe",
        "--licence", "Freeware",        "--description", "Views pictures"};
    // `good` with the option at `option` given `value`, or left out when `value` is null.
    const auto with = [&](const std::string& option, const char* value) {
        std::vector<std::string> args;
        for (std::size_t i = 0; i < good.size(); i += 2) {
            if (good[i] != option) {
                args.insert(args.end(), {good[i], good[i + 1]});
            } else if (value != nullptr) {
                args.insert(args.end(), {good[i], value});
            }
        }
        return args;
    };
    const struct {
        const char* what;
        std::string setup;
        std::vector<std::string> options;
        int code;
        std::string message;
    } cases[] = {
        {"a set with volumes", "volumes/Setup.exe", good, 3, "winget downloads the setup file alone"},
        {"no --id", "out/Setup.exe", with("--id", nullptr), 2, "manifest needs --id"},
        {"no --url", "out/Setup.exe", with("--url", nullptr), 2, "manifest needs --url"},
        {"no --licence", "out/Setup.exe", with("--licence", nullptr), 2, "manifest needs --licence"},
        {"no --description", "out/Setup.exe", with("--description", nullptr), 2,
         "manifest needs --description"},
        {"no setup file", "", good, 2, "manifest needs a SETUP.exe"},
        {"--id without a value", "out/Setup.exe", {"--licence", "Freeware", "--id"}, 2, "--id needs a value"},
        {"an unknown option", "out/Setup.exe",
         [&] {
             auto a = good;
             a.insert(a.end(), {"--scope", "user"});
             return a;
         }(),
         2, "unknown option --scope"},
        {"an id of one segment", "out/Setup.exe", with("--id", "Viewer"), 2,
         "--id \"Viewer\" is no package identifier"},
        {"an id with a blank", "out/Setup.exe", with("--id", "Tarv Soft.Viewer"), 2,
         "is no package identifier"},
        {"an id with an empty segment", "out/Setup.exe", with("--id", "TarvSoft..Viewer"), 2,
         "is no package identifier"},
        {"an id with a slash", "out/Setup.exe", with("--id", "TarvSoft.View/er"), 2,
         "is no package identifier"},
        {"an id of nine segments", "out/Setup.exe", with("--id", "a.b.c.d.e.f.g.h.i"), 2,
         "is no package identifier"},
        {"an id segment of 33 characters", "out/Setup.exe",
         with("--id", ("T." + std::string(33, 'v')).c_str()), 2, "is no package identifier"},
        {"a URL that is not http", "out/Setup.exe", with("--url", "ftp://example.com/Setup.exe"), 2,
         "is not an http:// or https:// URL"},
        {"a licence too short", "out/Setup.exe", with("--licence", "MI"), 2, "--licence must have 3 to 512"},
        {"no publisher anywhere", "nocompany/Setup.exe", good, 2, "give --publisher"},
        {"not a setup file", "random.exe", good, 1, "random.exe"},
        {"a damaged setup file", "damaged/Setup.exe", good, 1, "do not match its integrity record"},
        {"a missing setup file", "none/Setup.exe", good, 1, "no such setup file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"manifest"};
        if (!c.setup.empty()) args.push_back(w.Arg(c.setup));
        args.insert(args.end(), {"-o", w.Arg("m")});
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult run = w.Run(args);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(w.Exists("m")) << "no folder and no file";
    }
    // The same good options on the good file do write: the refusals above are the cases' own.
    const RunResult run = w.Run([&] {
        std::vector<std::string> a = {"manifest", w.Arg("out/Setup.exe")};
        a.insert(a.end(), good.begin(), good.end());
        a.insert(a.end(), {"-o", w.Arg("m")});
        return a;
    }());
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(w.Exists("m/TarvSoft.Viewer.installer.yaml"));
}

}  // namespace
}  // namespace tarvpack::test

#endif
