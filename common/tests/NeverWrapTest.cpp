/*
 * Checks which plug-in bundles are refused for wrapping, judged by their Info.plist and, for audio
 * units, by the component codes in their resource files. MakeBundle writes bundles into temporary
 * folders, and the tests then ask about them by path or by codes. The audio unit answers come from
 * a list kept for the whole process, so the AudioUnitRules fixture clears it before and after a
 * test. Bundles have to be in place before a test's first call of Wraps.
 */
#include "common/Folders.h"
#include "common/NeverWrap.h"
#include "common/PropertyLists.h"
#include "midi/FileSystem.h"
#include "platform/core/ResourceFile.h"
#include "platform/folders/FolderLookup.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <map>

using Platform::FourCC;

namespace {

// The order in which the codes stand in a resource; ShouldWrapAudioUnit takes them in another
// order, which Wraps sees to.
struct Codes {
    std::uint32_t type, subtype, manufacturer;
};

// A bundle folder with an Info.plist of the given string entries (and "QuorvelWrap"
// when refused) and, when components are given, its resource file.
void MakeBundle(const std::string& path, const std::map<std::string, std::string>& strings, bool quorvelWrap,
                const std::vector<Codes>& components = {})
{
    auto info = Platform::PropertyList::CreateDictionary();
    for (const auto& [key, value] : strings)
        info->SetString(key, value);
    if (quorvelWrap)
        info->SetBool("QuorvelWrap", false);  // only the key's presence counts
    MakeDirectory(path + "/Contents/Resources");
    // A failed ASSERT_TRUE leaves MakeBundle but not the calling test, which runs on.
    ASSERT_TRUE(info->WriteFile(path + "/Contents/Info.plist"));
    if (components.empty())
        return;
    std::vector<Platform::ResourceFile::Resource> resources;
    std::int16_t id = 128;
    for (const Codes& c : components) {
        std::vector<std::uint8_t> data;
        // Writes four numbers, highest byte first, whatever the machine's own order: 0x01020304
        // goes in as 01 02 03 04. The record is 16 bytes long and ends in four zeros.
        for (std::uint32_t code : {c.type, c.subtype, c.manufacturer, 0u})
            for (int shift = 24; shift >= 0; shift -= 8)
                data.push_back(std::uint8_t(code >> shift));
        resources.push_back({FourCC("thng"), id++, data});
    }
    const auto bytes = Platform::ResourceFile::Build(resources);
    const auto executable = strings.count("CFBundleExecutable") ? strings.at("CFBundleExecutable") : "";
    File::Write file(path + "/Contents/Resources/" + executable + ".rsrc");
    file.Put(std::string(bytes.begin(), bytes.end()));
    file.Close();
}

bool Wraps(const Codes& c)
{
    return ShouldWrapAudioUnit(c.subtype, c.manufacturer, c.type);
}

const Codes kSynth{FourCC("aumu"), FourCC("Syn1"), FourCC("Acme")};
const Codes kEffect{FourCC("aufx"), FourCC("Fx01"), FourCC("Acme")};
const Codes kOther{FourCC("aufx"), FourCC("Fx02"), FourCC("Acme")};

class AudioUnitRules : public testing::Test {
protected:
    AudioUnitRules()
    {
        // A list left by an earlier test in this process would answer for folders that are not
        // this test's.
        ForgetAudioUnitIgnoreList();
        m_System = m_Env.Root() + "/Library/Audio/Plug-Ins/Components";
        MakeDirectory(m_System);
        m_User = MakeUserAUDirectory();
    }
    // The body runs before m_Env is destroyed, so the list goes before the folders it was built
    // from.
    ~AudioUnitRules() override { ForgetAudioUnitIgnoreList(); }

    Testing::TempHomeAndRoot m_Env;
    std::string m_System, m_User;
};

} // namespace

// The Waves identifiers may have text before them, as in the x. case, and after the 8, as in
// VST.8.7, while VST.7 stays wrappable. The VST, VST3 and RTAS questions must agree on a bundle.
TEST(NeverWrap, InfoPlistRules)
{
    Testing::TempFolder dir;
    struct Case {
        const char* name;
        std::map<std::string, std::string> strings;
        bool quorvelWrap;
        bool wrappable;
    } cases[] = {
        {"QuorvelWrap false", {{"CFBundleIdentifier", "com.example.fx"}}, true, false},
        {"no identifier, no key", {}, false, true},
        {"plain identifier", {{"CFBundleIdentifier", "com.example.WaveShell"}}, false, true},
        {"Waves VST shell with a suffix", {{"CFBundleIdentifier", "com.WavesAudio.WaveShell-VST.8.7"}}, false, false},
        {"Waves AU shell", {{"CFBundleIdentifier", "com.WavesAudio.WaveShell-AU.8"}}, false, false},
        {"Waves VST3 shell", {{"CFBundleIdentifier", "x.com.WavesAudio.WaveShell-VST3.8"}}, false, false},
        {"Waves DAE shell", {{"CFBundleIdentifier", "com.WavesAudio.WaveShell-DAE.8"}}, false, false},
        {"older Waves shell", {{"CFBundleIdentifier", "com.WavesAudio.WaveShell-VST.7"}}, false, true},
    };
    for (const auto& c : cases) {
        // The case name is also the folder name, so the names must differ.
        const std::string bundle = dir / (std::string(c.name) + ".vst");
        MakeBundle(bundle, c.strings, c.quorvelWrap);
        EXPECT_EQ(ShouldWrapVST(bundle), c.wrappable) << c.name;
        EXPECT_EQ(ShouldWrapVST3(bundle), c.wrappable) << c.name;
        EXPECT_EQ(ShouldWrapRTAS(bundle), c.wrappable) << c.name;
    }
}

// Refusal needs a plist that can be parsed: the broken one names the QuorvelWrap key but ends
// early, and its bundle still counts as wrappable.
TEST(NeverWrap, AnUnreadableInfoPlistCountsAsWrappable)
{
    Testing::TempFolder dir;
    EXPECT_TRUE(ShouldWrapVST(dir / "Missing.vst"));
    dir.WriteFile("Broken.vst/Contents/Info.plist", "<?xml version=\"1.0\"?><plist><dict><key>QuorvelWrap</key>");
    EXPECT_TRUE(ShouldWrapVST(dir / "Broken.vst"));
    // A bundle whose path is not ASCII is read like any other.
    MakeBundle(dir / "Caf\xC3\xA9.vst", {}, true);
    EXPECT_FALSE(ShouldWrapVST(dir / "Caf\xC3\xA9.vst"));
}

TEST(NeverWrap, TheExecutableNameIsReported)
{
    Testing::TempFolder dir;
    // Set beforehand to show that a missing key leaves the argument as it was instead of emptying
    // it.
    std::string executable = "unchanged";
    MakeBundle(dir / "Plain.vst", {}, false);
    EXPECT_TRUE(IsPluginWrappable(dir / "Plain.vst", executable));
    EXPECT_EQ(executable, "unchanged") << "no CFBundleExecutable";
    MakeBundle(dir / "Named.vst", {{"CFBundleExecutable", "Named"}}, true);
    EXPECT_FALSE(IsPluginWrappable(dir / "Named.vst", executable));
    EXPECT_EQ(executable, "Named");
    // Of 2000 characters the first 1023 come back; a longer name is cut, not rejected.
    MakeBundle(dir / "Long.vst", {{"CFBundleExecutable", std::string(2000, 'x')}}, false);
    IsPluginWrappable(dir / "Long.vst", executable);
    EXPECT_EQ(executable, std::string(1023, 'x'));
}

// Bytes are escaped one at a time, so the two UTF-8 bytes of the accented letter become %C3%A9.
// The % itself becomes %25, or decoding would take it for the start of an escape. An empty result
// means refusal: wrong scheme or host, an escape cut short or not hexadecimal, an encoded zero
// byte, or a bare path.
TEST(NeverWrap, FileURLsEscapeEveryUnsafeCharacter)
{
    const std::string path = "/Plug-Ins/100% #1 Synth?.component/Contents/Info.plist";
    const std::string url = CreatePlistURL("/Plug-Ins/100% #1 Synth?.component");
    EXPECT_EQ(url, "file://localhost/Plug-Ins/100%25%20%231%20Synth%3F.component/Contents/Info.plist");
    EXPECT_EQ(PathFromFileURL(url), path);
    EXPECT_EQ(PathFromFileURL("file:///a%20b"), "/a b");
    EXPECT_EQ(CreatePlistURL("/Caf\xC3\xA9"), "file://localhost/Caf%C3%A9/Contents/Info.plist");
    for (const char* bad : {"http://localhost/a", "file://otherhost/a", "file:///a%2", "file:///a%zz", "file:///a%00b", "/a"})
        EXPECT_EQ(PathFromFileURL(bad), "") << bad;
}

TEST_F(AudioUnitRules, RefusedBundlesInBothFoldersRefuseTheirComponents)
{
    MakeBundle(m_User + "/My Synth.component", {{"CFBundleExecutable", "My Synth"}}, true, {kSynth, kEffect});
    MakeBundle(m_System + "/100% #1.component", {{"CFBundleExecutable", "Hash #1"}}, true, {kOther});
    EXPECT_FALSE(Wraps(kSynth));
    EXPECT_FALSE(Wraps(kEffect));
    EXPECT_FALSE(Wraps(kOther));
    EXPECT_TRUE(Wraps({kSynth.type, kSynth.subtype, FourCC("Else")})) << "all three codes must match";
    EXPECT_TRUE(Wraps({kEffect.subtype, kEffect.type, kEffect.manufacturer})) << "the codes keep their places";
}

// The components stay wrappable for different reasons: kSynth's bundle is not refused, the name of
// kEffect's starts with a dot, and kOther's file lies outside the refused bundle's resources.
TEST_F(AudioUnitRules, OnlyRefusedBundlesWithAResourceFileCount)
{
    MakeBundle(m_User + "/Wrappable.component", {{"CFBundleExecutable", "Wrappable"}}, false, {kSynth});
    MakeBundle(m_User + "/NoResources.component", {{"CFBundleExecutable", "NoResources"}}, true);
    MakeBundle(m_User + "/.Hidden.component", {{"CFBundleExecutable", "Hidden"}}, true, {kEffect});
    // An executable name that leads out of the bundle's resources is not followed.
    MakeBundle(m_User + "/Escape.component", {{"CFBundleExecutable", "../../Outside"}}, true);
    MakeBundle(m_User + "/Outside.component", {{"CFBundleExecutable", "Outside"}}, false, {kOther});
    // From Contents/Resources, ../../Outside.rsrc leads to this very place. Without the copy the
    // test would pass merely for want of a file.
    ASSERT_TRUE(CopyFileOrDir(m_User + "/Outside.component/Contents/Resources/Outside.rsrc",
                              m_User + "/Escape.component/Outside.rsrc"));
    EXPECT_TRUE(Wraps(kSynth));
    EXPECT_TRUE(Wraps(kEffect));
    EXPECT_TRUE(Wraps(kOther));
}

TEST_F(AudioUnitRules, TheListIsBuiltOncePerProcess)
{
    MakeBundle(m_User + "/First.component", {{"CFBundleExecutable", "First"}}, true, {kSynth});
    EXPECT_FALSE(Wraps(kSynth));
    // The question above has built the list, so this bundle goes unseen until the list is
    // forgotten and built again.
    MakeBundle(m_System + "/Later.component", {{"CFBundleExecutable", "Later"}}, true, {kEffect});
    EXPECT_TRUE(Wraps(kEffect)) << "installed after the first question";
    ForgetAudioUnitIgnoreList();
    EXPECT_FALSE(Wraps(kEffect));
}

TEST_F(AudioUnitRules, AddingOneBundleByHand)
{
    // The plist does not refuse this bundle, so the refusal at the end can come from the call by
    // hand alone. It takes effect although the list was already built.
    MakeBundle(m_User + "/Hand.component", {{"CFBundleExecutable", "Hand"}}, false, {kOther});
    EXPECT_TRUE(Wraps(kOther));
    AddPluginToIgnoreList("Hand.component", m_User, "Hand");  // a folder without a final "/"
    EXPECT_FALSE(Wraps(kOther));
}
