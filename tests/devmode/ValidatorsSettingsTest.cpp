// The validators of job storage, memory, orientation, sorting, layout orientation,
// quality and adjustment levels: what secure release and the memory options do to the
// job-storage words and the password, the gates of the notices and of the memory rule,
// the rotations a model refuses, on scripted map layouts; the memory rule through
// Validate, where the engine runs it.
#include "devmode/DevMode.h"
#include "devmode/ValidationMgr.h"

#include "ValidatorRig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A job-storage block: mode, flag, job name, password (and the user box of PrintMode).
Bytes JobBlock(int id, unsigned nMode, unsigned nFlag, const std::wstring& password)
{
    // The block starts zeroed and both the input and the expected state are built here, so two
    // blocks can be compared whole: a stray write anywhere in the block, even in the job name,
    // shows as a difference.
    Bytes b(MapLayout::BlockSize(static_cast<CapabilityType>(id)), 0);
    PutU16(b, 0, nMode);
    PutU16(b, 2, nFlag);
    PutText(b, 4, L"Job");
    PutText(b, 176, password);
    // The length decides, not the id: the word at 236 is written just where the block reaches past
    // that offset. Without the test the write would run beyond the end of a block that stops
    // earlier.
    if (b.size() > 236)
        PutU16(b, 236, 3);
    return b;
}

// Mode 4 needs the hard disk; mode 8 needs one of the four memory options.
std::string JobModel(const char* pszId)
{
    // Each rule names the value 0, an option that is not installed. For mode 8 one installed
    // option is enough: with the disk present and the other three at 0 the mode is still allowed.
    // The rules stand in the order in which the touched list is expected, 32, 103, 145, 146.
    return std::string("<Capability ID='") + pszId + "' VALUE='TRUE'><Items><Item VALUE='0'/><Item VALUE='2'/>"
           "<Item VALUE='4'>" + Rule("OptionalHDD", { "0" }) + "</Item><Item VALUE='6'/>"
           "<Item VALUE='8'>" + Rule("OptionalHDD", { "0" }) + Rule("PrinterMemory", { "0" }) +
           Rule("RAMDisk", { "0" }) + Rule("InternalUSBMemory", { "0" }) + "</Item></Items></Capability>";
}

} // namespace

// Each case starts from an object with flag 1 and password "secret" and a previous state with mode
// 0, flag 0 and password "oldpw", so what was reset can be read off the result. Take code 8 with
// mode 4 and no disk: the mode is ruled out, mode 0 is the first item allowed, the flag falls to
// 0, the password stays "secret", and notice 72 is given.
TEST(JobStorage, SecureReleaseAndTheMemoryOptions)
{
    const struct
    {
        const char* what;
        unsigned nCode;     // the device's secure-release answer
        int nState;         // the state of the mode; -1: none in the list
        unsigned nMode;
        unsigned nHdd;      // 1 installed
        unsigned nOthers;   // PrinterMemory, RAMDisk, InternalUSBMemory
        unsigned nExpectMode, nExpectFlag;
        // True where the password is expected to become "oldpw". This is independent of the mode:
        // with code 2 and state 4, mode 4 stays when the disk is there and falls to 0 when it is
        // not, and the password goes back in both cases.
        bool bPasswordBack;
        // The order of the touched ids is part of the expectation: a disk that is missing under
        // code 1 gives 47 then 32, under code 2 with state 4 it gives 32 then 47. An empty list
        // also means that no feature may be reported as changed.
        std::vector<unsigned> touched, notices;
    } kCases[] = {
        { "code 8, mode 0: the flag back", 8, 1, 0, 1, 1, 0, 0, false, { 47 }, { 72 } },
        { "code 8, mode 6: nothing", 8, 1, 6, 1, 1, 6, 1, false, {}, {} },
        { "code 8, mode 2: an allowed mode, the flag cleared", 8, 1, 2, 1, 1, 2, 0, false, { 47 }, { 72 } },
        { "code 8, mode 4 without the disk: the first allowed mode", 8, 1, 4, 0, 1, 0, 0, false, { 47 }, { 72 } },
        { "code 16, mode 4: the flag back", 16, 1, 4, 1, 1, 4, 0, false, { 47 }, { 72 } },
        { "code 16, mode 2: nothing", 16, 1, 2, 1, 1, 2, 1, false, {}, {} },
        { "code 2, state 2: another mode", 2, 2, 2, 1, 1, 0, 0, false, { 47 }, { 72 } },
        { "code 2, state 4, mode 4: the password back", 2, 4, 4, 1, 1, 4, 1, true, { 47 }, {} },
        { "code 2, state 4, mode 6: another mode", 2, 4, 6, 1, 1, 0, 0, false, { 47 }, { 72 } },
        { "code 2, state 4, mode 2: nothing", 2, 4, 2, 1, 1, 2, 1, false, {}, {} },
        { "code 2, state 1: nothing", 2, 1, 2, 1, 1, 2, 1, false, {}, {} },
        { "code 2, no state: nothing decided", 2, -1, 2, 1, 1, 2, 1, false, {}, {} },
        { "code 1, mode 4 without the disk: back, the disk touched", 1, 1, 4, 0, 1, 0, 0, false, { 47, 32 }, {} },
        { "code 1, mode 8 without any memory: all four touched in order", 1, 1, 8, 0, 0, 0, 0, false,
          { 47, 32, 103, 145, 146 }, {} },
        { "code 1, mode 8 with the disk: allowed", 1, 1, 8, 1, 0, 8, 1, false, {}, {} },
        { "code 2, state 4, mode 4 without the disk: back and the password back", 2, 4, 4, 0, 1, 0, 0, true,
          { 32, 47 }, {} },
    };
    // The same table runs for both features. The model offers just the one under test, while the
    // other keeps a block with mode 4 and flag 1 that has to come through untouched.
    for (const char* pszId : { "PrintHold", "PrintMode" }) {
        const int id = std::string(pszId) == "PrintHold" ? ctPrintHold : ctPrintMode;
        const int other = id == ctPrintHold ? ctPrintMode : ctPrintHold;
        ValidatorRig rig(JobModel(pszId));
        FactConfigurator& config = rig.Config();
        // Opened before the first case and read after the last, so the trace checked below covers
        // the whole table for this feature, including the cases that reset the password.
        LogCapture capture;
        for (const auto& c : kCases) {
            const std::string what = std::string(pszId) + ": " + c.what;
            rig.Clear();
            config.m_nSecureAnswer = static_cast<unsigned short>(c.nCode);
            config.m_secureStates.clear();
            // For a state of -1 the limit is 0 and the mode gets no entry in the map, so the
            // configurator has no state to offer. The other cases use the limit -1 and enter the
            // state under the mode being tested.
            config.m_nStateLimit = c.nState < 0 ? 0 : -1;
            if (c.nState >= 0)
                config.m_secureStates[c.nMode] = c.nState;
            // Emptied before the run so that the front entry checked below is the first question
            // of this case and not one left by the case before.
            config.m_secureQuestions.clear();
            rig.m_object.PutBytes(id, JobBlock(id, c.nMode, 1, L"secret"));
            rig.m_previous.PutBytes(id, JobBlock(id, 0, 0, L"oldpw"));
            // The feature the model does not offer is not validated.
            rig.m_object.PutBytes(other, JobBlock(other, 4, 1, L"secret"));
            // The options get the same value in the object and in the previous state, so going
            // back could not change them. They can appear as touched, as the cause of a conflict,
            // but not as changed.
            rig.Both(ctOptionalHDD, { c.nHdd });
            for (int option : { 103, 145, 146 })
                rig.Both(option, { c.nOthers });
            rig.Run(&CDevMode::ValidateJobStorage);

            // Comparing the whole block also proves that the job name, and the word at 236 where
            // there is one, survive a reset of the mode, flag or password.
            Bytes expected = JobBlock(id, c.nExpectMode, c.nExpectFlag, c.bPasswordBack ? L"oldpw" : L"secret");
            EXPECT_EQ(expected, rig.m_object.m_blocks[id]) << what;
            EXPECT_EQ(JobBlock(other, 4, 1, L"secret"), rig.m_object.m_blocks[other]) << what;
            // 47 in the table stands for the feature validated.
            std::vector<unsigned> touched = c.touched;
            std::replace(touched.begin(), touched.end(), 47u, static_cast<unsigned>(id));
            EXPECT_EQ(touched, rig.Touched()) << what;
            EXPECT_EQ(c.notices, rig.Notices()) << what;
            // The only change expected is the feature itself. The disk and the memory options may
            // stand in the touched list, even ahead of it, but they are never expected here.
            EXPECT_EQ(c.touched.empty() ? std::vector<unsigned>{} : std::vector<unsigned>{ static_cast<unsigned>(id) },
                      rig.Changed())
                << what;
            // An ASSERT, because front() on an empty list is undefined. It also requires that the
            // configurator is asked in each case, including those where nothing is changed in the
            // end.
            ASSERT_FALSE(config.m_secureQuestions.empty()) << what;
            EXPECT_EQ(std::vector<long long>{ c.nMode }, config.m_secureQuestions.front())
                << what << ": asked for the mode alone";
        }
        // The password moves only by a reset: its field is traced, never its text.
        std::vector<std::wstring> lines = Messages(capture);
        // The line must name the field by offset and size, 176 and 42, which is the password
        // position used in JobBlock. The table holds cases that put the password back, so at least
        // one such line has to exist.
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                         std::wstring(L"CDmValidationMgr::Reset(") +
                                             (id == ctPrintHold ? L"PrintHold" : L"PrintMode") + L", nOff=176, nSize=42)"))
            << pszId;
        for (const std::wstring& line : lines) {
            EXPECT_EQ(std::wstring::npos, line.find(L"secret")) << pszId;
            EXPECT_EQ(std::wstring::npos, line.find(L"oldpw")) << pszId;
        }
    }
}

// In both blocks the previous state holds a value that is itself ruled out, which makes a wrong
// reset visible. In the first, mode 2 would normally give way to mode 0, as in the table above. If
// the refused write were ignored and the reset went ahead, the object would end up with mode 4,
// which needs the missing disk.
TEST(Validators, AChoiceThatThePreviousStateRefusesChangesNothing)
{
    // A chosen value is written into the previous state, then the field is reset from it:
    // a previous state that refuses the write must not hand over its own value instead.
    {
        ValidatorRig rig(JobModel("PrintHold"));
        rig.Config().m_nSecureAnswer = 2;
        rig.Config().m_secureStates[2] = 2;
        rig.m_object.PutBytes(ctPrintHold, JobBlock(ctPrintHold, 2, 1, L"secret"));
        // Mode 4 needs the disk, which is not installed.
        rig.m_previous.PutBytes(ctPrintHold, JobBlock(ctPrintHold, 4, 0, L"oldpw"));
        rig.Both(ctOptionalHDD, { 0 });
        // This has to come after the previous state has been filled, since from here on it refuses
        // writes.
        rig.m_previous.SetReadOnly(1);
        rig.Run(&CDevMode::ValidateJobStorage);
        EXPECT_EQ(JobBlock(ctPrintHold, 2, 1, L"secret"), rig.m_object.m_blocks[ctPrintHold]);
        EXPECT_TRUE(rig.Changed().empty());
        EXPECT_TRUE(rig.Notices().empty());
    }
    {
        ValidatorRig rig("<Capability ID='Quality' VALUE='TRUE'><Items><Item VALUE='300'/>"
                         "<Item VALUE='600'>" + Rule("LayoutOptions", { "3" }) + "</Item>"
                         "<Item VALUE='1200'>" + Rule("LayoutOptions", { "3" }) + "</Item></Items></Capability>");
        // Layout 3 rules out 600 and 1200 and leaves 300. The write of 300 into the previous state
        // is refused, so that state still holds 1200; the object must keep its 600 and not take
        // over 1200, which is just as impossible.
        rig.Both(ctLayoutOptions, { 3 });
        rig.m_object.Put(ctQuality, { 600, 0 });
        rig.m_previous.Put(ctQuality, { 1200, 0 });
        rig.m_previous.SetReadOnly(1);
        // The trigger is the quality itself, the one value under which a notice would be due for
        // such a change. The empty notice list therefore shows that a refused choice is not
        // announced either.
        rig.Run(&CDevMode::ValidateQuality, ctQuality);
        EXPECT_EQ(600u, rig.Word(ctQuality));
        EXPECT_TRUE(rig.Changed().empty());
        EXPECT_TRUE(rig.Notices().empty());
    }
}

namespace {

// Memory 2 leaves 48 available, memory 3 names no amount.
const std::string kMemoryModel =
    "<Capability ID='PrinterMemory' VALUE='TRUE'><Items><Item VALUE='1'/><Item VALUE='2' AVAILABLEMEMORY='48'/>"
    "<Item VALUE='3'/></Items></Capability>"
    "<Capability ID='AvailableMemory' VALUE='TRUE'/>";

// Two 32-bit values, the available amount at offset 0 and the installed amount at offset 4. The
// rule compares the two and rewrites only the first.
Bytes MemoryBlock(unsigned nAvailable, unsigned nInstalled)
{
    Bytes b(8, 0);
    PutU32(b, 0, nAvailable);
    PutU32(b, 4, nInstalled);
    return b;
}

} // namespace

// With trigger 103, an available amount of 64 above 32 installed is replaced by the 48 that memory
// 2 names; memory 3 names none, so the installed 32 is taken. If the amount is locked, the memory
// goes back to the reference's 1 instead. With any other trigger tried here, even 64 above 32 is
// left as it is.
TEST(PrinterMemory, OnlyWhenTheCallerHasJustSetTheMemory)
{
    const struct
    {
        const char* what;
        unsigned nTrigger;
        // The values on either side of 2^31 check that the comparison is unsigned. Read as signed,
        // 0x80000000 would be negative and count as not above 0x7FFFFFFF, and the case would lose
        // its reset and its touched ids.
        unsigned nAvailable, nInstalled, nMemory;
        bool bLocked;
        unsigned nExpectAvailable, nExpectMemory;
        // A change need not be listed as a reset. With 16 available and 32 installed the amount is
        // silently brought to 48: it appears in changed, so that the caller learns of it, but
        // neither in resets nor in touched. Above the installed amount it appears in all three.
        std::vector<unsigned> changed, resets, touched;
    } kCases[] = {
        { "above: the amount of the memory item", 103, 64, 32, 2, false, 48, 2, { 106 }, { 106 }, { 106, 103 } },
        { "another trigger: nothing", 0, 64, 32, 2, false, 64, 2, {}, {}, {} },
        { "the paper as trigger: nothing", 38, 64, 32, 2, false, 64, 2, {}, {}, {} },
        { "above, no amount: the installed memory", 103, 64, 32, 3, false, 32, 3, { 106 }, { 106 }, { 106, 103 } },
        { "not above: the amount, unlisted and untouched", 103, 16, 32, 2, false, 48, 2, { 106 }, {}, {} },
        { "equal: the amount, unlisted", 103, 32, 32, 2, false, 48, 2, { 106 }, {}, {} },
        { "locked, above: the memory back", 103, 64, 32, 2, true, 64, 1, { 103 }, { 103 }, { 103, 106 } },
        { "locked, not above: nothing", 103, 16, 32, 2, true, 16, 2, {}, {}, {} },
        { "above in 32 bits", 103, 0x80000000u, 0x7FFFFFFFu, 3, false, 0x7FFFFFFFu, 3, { 106 }, { 106 },
          { 106, 103 } },
    };
    for (const auto& c : kCases) {
        FactPackage pkg(Model(kMemoryModel));
        auto script = std::make_shared<Script>();
        ScriptedLayout object(&pkg.Config(), script);
        ScriptedLayout reference(&pkg.Config(), script);
        ScriptedLayout touch(&pkg.Config(), script);
        // The reference must be attached before Validate, as it supplies the values that go back.
        // It holds memory 1, a value no case starts with, so a memory that went back cannot be
        // mistaken for one that stayed.
        object.SetReference(&reference);
        object.PutBytes(ctAvailableMemory, MemoryBlock(c.nAvailable, c.nInstalled));
        // A locked amount is the reference's too.
        reference.PutBytes(ctAvailableMemory, c.bLocked ? MemoryBlock(c.nAvailable, c.nInstalled) : MemoryBlock(8, 8));
        object.Put(ctPrinterMemory, { c.nMemory });
        reference.Put(ctPrinterMemory, { 1 });
        // The lock is expressed through the script, as state 3 with the lock as its reason. The
        // three layouts share this script, and it is new for each case, so a lock does not carry
        // over into the next.
        if (c.bLocked)
            ScriptState(*script, ctAvailableMemory, 3, { FR_LOCKED });
        CValueList changed, resets, touched, notices;
        // Called directly on the object and not through the rig, with the touch layout receiving
        // the marks. A non-empty changed list goes with the result 1 and status 5023, an empty one
        // with 0 for both.
        const unsigned nResult = object.Validate(&changed, &resets, &touched, &notices, &touch, c.nTrigger, nullptr);
        EXPECT_EQ(c.changed.empty() ? 0u : 1u, nResult) << c.what;
        EXPECT_EQ(c.changed.empty() ? 0u : 5023u, object.GetStatus()) << c.what;
        EXPECT_EQ(MemoryBlock(c.nExpectAvailable, c.nInstalled), object.m_blocks[ctAvailableMemory]) << c.what;
        EXPECT_EQ(c.nExpectMemory, object.Word(ctPrinterMemory)) << c.what;
        EXPECT_EQ(c.changed, ValuesOf(changed)) << c.what;
        EXPECT_EQ(c.resets, ValuesOf(resets)) << c.what;
        EXPECT_EQ(c.touched, ValuesOf(touched)) << c.what;
        // Marking raises each byte of the touched field by one, starting from the value before
        // validation. For 64 the byte 64 becomes 65 and the three zero bytes become 1; the
        // installed amount in the last four bytes keeps its value. The new amount, 48, must not
        // show up here.
        if (c.touched.size() == 2 && c.touched[0] == 106) {
            Bytes marked = MemoryBlock(c.nAvailable, c.nInstalled);
            for (int i = 0; i < 4; ++i)
                ++marked[i];
            EXPECT_EQ(marked, touch.m_blocks[ctAvailableMemory]) << c.what << ": the amount's bytes";
        }
        // Whatever the validator does to bring a new amount into the object, the reference must
        // hold its own values afterwards: 8 and 8, or the object's two amounts when locked.
        EXPECT_EQ(MemoryBlock(c.bLocked ? c.nAvailable : 8, c.bLocked ? c.nInstalled : 8),
                  reference.m_blocks[ctAvailableMemory])
            << c.what << ": the reference stays";
    }
}

// The trigger governs the notices alone: the sorting falls from 1 to 0 whatever the trigger is,
// but 15 for the paper, 16 for the fitted paper and 33 for the finisher are given only with
// trigger 130. When the sorting is locked, the conflicting feature goes back instead, and no
// notice is given.
TEST(SortOptions, NoticesOnlyWhenTheCallerHasJustSetTheSorting)
{
    // Sorting 1 is ruled out by paper 11 and finisher 3.
    ValidatorRig rig("<Capability ID='SortOptions' VALUE='TRUE'><Items><Item VALUE='0'/><Item VALUE='1'>" +
                     Rule("PaperSize", { "11" }) + Rule("Finisher", { "3" }) + "</Item></Items></Capability>");
    const struct
    {
        const char* what;
        unsigned nTrigger;
        bool bPaper, bFitted, bFinisher, bLocked;
        bool bPreviousFinisher;   // the previous state's finisher is the conflicting one
        // The first id in touched is the feature that gave way, followed by those it conflicted
        // with. So a paper conflict reads 130, 38 when the sorting yields and 38, 130 when the
        // sorting is locked.
        std::vector<unsigned> changed, touched, notices;
    } kCases[] = {
        { "the paper", 130, true, false, false, false, false, { 130 }, { 130, 38 }, { 15 } },
        { "the paper, another trigger", 0, true, false, false, false, false, { 130 }, { 130, 38 }, {} },
        { "the fitted paper", 130, false, true, false, false, false, { 130 }, { 130, 30 }, { 16 } },
        { "the fitted paper, the quality as trigger", 49, false, true, false, false, false, { 130 }, { 130, 30 }, {} },
        { "the finisher", 130, false, false, true, false, false, { 130 }, { 130, 22 }, { 33 } },
        { "both", 130, true, false, true, false, false, { 130 }, { 130, 38, 22 }, { 15, 33 } },
        { "locked, the paper back", 130, true, false, false, true, false, { 38 }, { 38, 130 }, {} },
        { "locked, the fitted paper back", 130, false, true, false, true, false, { 30 }, { 30, 130 }, {} },
        { "locked, the finisher back", 130, false, false, true, true, false, { 22 }, { 22, 130 }, {} },
        { "locked, the finisher cannot go back: the sorting is not marked", 130, true, false, true, true, true, { 38 },
          { 38 }, {} },
        { "nothing in conflict", 130, false, false, false, false, false, {}, {}, {} },
    };
    for (const auto& c : kCases) {
        rig.Clear();
        rig.m_object.PutBytes(ctPaperSize, PaperRecord(c.bPaper ? 11 : 9));
        rig.m_previous.PutBytes(ctPaperSize, PaperRecord(9));
        // The same paper 11 can reach the rule in two ways, as the paper itself or as the one the
        // page is fitted to. Each has its own notice and its own touched id, 38 or 30.
        rig.m_object.PutBytes(ctScaling, c.bFitted ? ScalingBlock(0, 100, 11) : ScalingBlock(1, 100));
        rig.m_previous.PutBytes(ctScaling, ScalingBlock(1, 100));
        rig.m_object.Put(ctFinisher, { c.bFinisher ? 3u : 1u });
        // When this is 3 as well, going back does not cure the finisher conflict. With the sorting
        // locked, the paper still returns from 11 to 9, but the sorting stays in conflict, so
        // neither 22 nor 130 is expected in the lists.
        rig.m_previous.Put(ctFinisher, { c.bPreviousFinisher ? 3u : 1u });
        rig.m_object.Put(ctSortOptions, { 1 });
        // A locked sorting has the same value in both states, so resetting it could not resolve
        // anything and the other side has to give way.
        rig.m_previous.Put(ctSortOptions, { c.bLocked ? 1u : 0u });
        if (c.bLocked)
            rig.Lock(ctSortOptions);
        rig.Run(&CDevMode::ValidateSortOptions, c.nTrigger);
        EXPECT_EQ(c.changed, rig.Changed()) << c.what;
        EXPECT_EQ(c.touched, rig.Touched()) << c.what;
        EXPECT_EQ(c.notices, rig.Notices()) << c.what;
        // The condition groups as (locked or nothing changed): then the sorting is still 1.
        // Otherwise it must have become 0, the only other item of the model.
        EXPECT_EQ(c.bLocked || c.changed.empty() ? 1u : 0u, rig.Word(ctSortOptions)) << c.what;
    }
}

// Notices follow the layout that forced the change: 3 for layout 1, 4 for layout 2 and 5 for
// layout 3, and only with trigger 49. Layout 4 rules out all three qualities; with nothing to
// choose, the 600 stays, and neither a touched id nor a notice is expected.
TEST(Quality, TheLayoutDecidesAndTheNoticeSaysHow)
{
    // Quality 300 is ruled out by layout 4, 600 by layouts 1 to 4, 1200 by 3 and 4.
    ValidatorRig rig("<Capability ID='Quality' VALUE='TRUE'><Items>"
                     "<Item VALUE='300'>" + Rule("LayoutOptions", { "4" }) + "</Item>"
                     "<Item VALUE='600'>" + Rule("LayoutOptions", { "1", "2", "3", "4" }) + "</Item>"
                     "<Item VALUE='1200'>" + Rule("LayoutOptions", { "3", "4" }) + "</Item></Items></Capability>"
                     "<Capability ID='GlossyPrinting' VALUE='TRUE'/>");
    const struct
    {
        const char* what;
        unsigned nLayout, nQuality, nTrigger;
        bool bLocked;
        unsigned nExpectLayout, nExpectQuality;
        std::vector<unsigned> touched, notices;
    } kCases[] = {
        { "a booklet", 3, 600, 49, false, 3, 300, { 49, 29 }, { 5 } },
        { "a poster", 2, 600, 49, false, 2, 300, { 49, 29 }, { 4 } },
        { "N-up", 1, 600, 49, false, 1, 300, { 49, 29 }, { 3 } },
        { "a booklet, quality 1200", 3, 1200, 49, false, 3, 300, { 49, 29 }, { 5 } },
        { "another trigger", 3, 600, 130, false, 3, 300, { 49, 29 }, {} },
        { "no trigger", 2, 600, 0, false, 2, 300, { 49, 29 }, {} },
        { "allowed", 2, 1200, 49, false, 2, 1200, {}, {} },
        { "no quality will do", 4, 600, 49, false, 4, 600, {}, {} },
        { "locked: the layout back", 3, 600, 49, true, 0, 600, { 29, 49 }, {} },
    };
    for (const auto& c : kCases) {
        rig.Clear();
        rig.m_object.Put(ctLayoutOptions, { c.nLayout });
        rig.m_previous.Put(ctLayoutOptions, { 0 });
        // The second word is the glossy setting. It is 0 in both states, which keeps the glossy
        // rule, tested separately below, out of these results.
        rig.m_object.Put(ctQuality, { c.nQuality, 0 });
        // The previous 1200 shows that the new quality is the first allowed item and not the
        // previous value: under layout 2, 1200 would be permitted, yet 600 has to become 300. When
        // locked, both states hold the same quality and the layout returns to 0.
        rig.m_previous.Put(ctQuality, { c.bLocked ? c.nQuality : 1200, 0 });
        if (c.bLocked)
            rig.Lock(ctQuality);
        rig.Run(&CDevMode::ValidateQuality, c.nTrigger);
        EXPECT_EQ(c.nExpectLayout, rig.Word(ctLayoutOptions)) << c.what;
        EXPECT_EQ(c.nExpectQuality, rig.Word(ctQuality)) << c.what;
        EXPECT_EQ(c.touched, rig.Touched()) << c.what;
        EXPECT_EQ(c.notices, rig.Notices()) << c.what;
    }
}

// Reasons 77 and 79 do not take glossy printing away when they stand alone. With reasons 79 and 1
// it does go back, but only the quality and the colour mode are touched. State 4 needs no reason
// at all: the setting goes back and the quality alone is marked.
TEST(Quality, GlossyPrintingThatCannotBeHadGoesBack)
{
    ValidatorRig rig("<Capability ID='Quality' VALUE='TRUE'>" + Items("300") + "</Capability>"
                     "<Capability ID='GlossyPrinting' VALUE='TRUE'/>");
    const struct
    {
        const char* what;
        unsigned nState;
        std::vector<unsigned> reasons;
        bool bBack;
        // The causes follow the quality in reverse order of the reasons. Reason 1 leads to the
        // colour mode, id 9, and reason 12 to the duplex, id 15, so the reasons 1, 12 give 49, 15,
        // 9.
        std::vector<unsigned> touched;
        std::vector<ValidationField> marked;
    } kCases[] = {
        { "ruled out by the duplex", 3, { 12 }, true, { 49, 15 }, { { ctQuality, 2, 2 }, { ctDuplex, 2, 2 } } },
        { "by the colour mode and the duplex: marked from the last", 3, { 1, 12 }, true, { 49, 15, 9 },
          { { ctQuality, 2, 2 }, { ctDuplex, 2, 2 }, { ctColorMode, 0, 2 } } },
        { "the emulation alone", 3, { 77 }, false, {}, {} },
        { "eco printing alone", 3, { 79 }, false, {}, {} },
        { "eco printing among others", 3, { 79, 1 }, true, { 49, 9 }, { { ctQuality, 2, 2 }, { ctColorMode, 0, 2 } } },
        { "not in charge", 4, {}, true, { 49 }, { { ctQuality, 2, 2 } } },
        { "usable", 1, {}, false, {}, {} },
    };
    for (const auto& c : kCases) {
        rig.Clear();
        // The quality is 300 in both states and only the glossy word differs, 1 against 0. A reset
        // that took in the whole block could not be told from the 300, but the marks below show
        // that only the word at offset 2 is involved.
        rig.m_object.Put(ctQuality, { 300, 1 });
        rig.m_previous.Put(ctQuality, { 300, 0 });
        rig.Both(ctDuplex, { 1, 1 });
        rig.Both(ctColorMode, { 1, 0 });
        rig.Both(ctLayoutOptions, { 0 });
        ScriptState(*rig.m_script, ctGlossyPrinting, c.nState, c.reasons);
        rig.Run(&CDevMode::ValidateQuality, 49);
        EXPECT_EQ(c.bBack ? 0u : 1u, rig.Word(ctQuality, 2)) << c.what;
        EXPECT_EQ(300u, rig.Word(ctQuality)) << c.what;
        EXPECT_EQ(c.touched, rig.Touched()) << c.what;
        // All blocks of the touch layout are compared, so a mark on a field that is not in the
        // list fails the case just as a missing one does.
        EXPECT_EQ(rig.MarkedWith(c.marked), rig.m_touch.m_blocks) << c.what;
    }
}

TEST(Orientation, RotationsThePaperOrTheModelRefuses)
{
    // Rotation 90 is ruled out by paper 11.
    auto model = [](const char* pszParam) {
        // The parameter is pasted into the capability tag as it stands, so a case can vary the
        // spelling of the name as well as the value. The value counts in either case, 'TRUE' or
        // 'true'; the name written in lower case has no effect.
        return std::string("<Capability ID='Orientation' VALUE='TRUE' ") + pszParam +
               "><Items><Item VALUE='0'/><Item VALUE='90'>" + Rule("PaperSize", { "11" }) +
               "</Item><Item VALUE='180'/></Items></Capability>";
    };
    const struct
    {
        const char* what;
        const char* pszParam;
        unsigned nOrientation, nRotation, nPaper;
        bool bLocked;
        unsigned nExpectRotation, nExpectPaper;
        // The feature that gave way comes first. For a 90 turn on paper 11 that is the
        // orientation, giving 34, 38; when the orientation is locked, the paper returns from 11 to
        // 9 and the order is 38, 34.
        std::vector<unsigned> touched;
        // The marks can be wider than the change. For portrait at 180 the orientation and rotation
        // words are both marked, four bytes from offset 0, though only the rotation falls to 0. A
        // refused 90 marks just the rotation word at offset 2.
        std::vector<ValidationField> marked;
    } kCases[] = {
        { "turned on a paper that does not allow it", "LSROTATE='TRUE'", 2, 90, 11, false, 0, 11, { 34, 38 },
          { { ctOrientation, 2, 2 }, { ctPaperSize, 0, 2 } } },
        { "locked: the whole paper back", "LSROTATE='TRUE'", 2, 90, 11, true, 90, 9, { 38, 34 },
          { { ctPaperSize, 0, 72 }, { ctOrientation, 2, 2 } } },
        { "portrait at 180", "LSROTATE='TRUE'", 1, 180, 9, false, 0, 9, { 34 }, { { ctOrientation, 0, 4 } } },
        { "portrait at 180, lower-case true", "LSROTATE='true'", 1, 180, 9, false, 0, 9, { 34 },
          { { ctOrientation, 0, 4 } } },
        { "landscape at 180", "LSROTATE='TRUE'", 2, 180, 9, false, 180, 9, {}, {} },
        { "portrait at 180, locked", "LSROTATE='TRUE'", 1, 180, 9, true, 180, 9, {}, {} },
        { "portrait at 180, the model turns no landscape page", "LSROTATE='FALSE'", 1, 180, 9, false, 180, 9, {},
          {} },
        { "portrait at 180, a parameter of another name", "lsrotate='TRUE'", 1, 180, 9, false, 180, 9, {}, {} },
        { "portrait at 90 on a paper that allows it", "LSROTATE='TRUE'", 1, 90, 9, false, 90, 9, {}, {} },
    };
    for (const auto& c : kCases) {
        ValidatorRig rig(model(c.pszParam));
        rig.m_object.PutBytes(ctPaperSize, PaperRecord(c.nPaper));
        rig.m_previous.PutBytes(ctPaperSize, PaperRecord(9));
        // The third word is 7 here and 8 in the previous state, so a reset that reaches beyond the
        // rotation would bring in the 8 and fail the check below.
        rig.m_object.Put(ctOrientation, { c.nOrientation, c.nRotation, 7 });
        rig.m_previous.Put(ctOrientation, { c.nOrientation, c.bLocked ? c.nRotation : 0, 8 });
        if (c.bLocked)
            rig.Lock(ctOrientation);
        rig.Run(&CDevMode::ValidateOrientation);
        EXPECT_EQ(c.nExpectRotation, rig.Word(ctOrientation, 2)) << c.what;
        EXPECT_EQ(7u, rig.Word(ctOrientation, 4)) << c.what << ": the reserved word stays";
        EXPECT_EQ(PaperRecord(c.nExpectPaper), rig.m_object.m_blocks[ctPaperSize])
            << c.what << ": the paper record whole, its size and form name with it";
        EXPECT_EQ(c.touched, rig.Touched()) << c.what;
        EXPECT_EQ(rig.MarkedWith(c.marked), rig.m_touch.m_blocks) << c.what;
    }
}

// Two independent rules share this validator. A booklet, type 3, goes back when the duplex is
// ruled out by something other than the booklet itself or the emulation. Two pages per sheet go
// back when their layout runs across the sheet: layout 4 on a portrait sheet or 2 on a landscape
// one. Under a lock the first rule does nothing, while the second puts the orientation back.
TEST(LayoutOrientation, ABookletWithoutDuplexAndTwoPagesAlongTheEdge)
{
    ValidatorRig rig("<Capability ID='Duplex' VALUE='TRUE'/><Capability ID='LayoutOptions' VALUE='TRUE'/>");
    const struct
    {
        const char* what;
        unsigned nDuplexState;
        std::vector<unsigned> reasons;
        std::vector<unsigned> layout;   // type, N-up index, border, N-up layout
        unsigned nOrientation;
        bool bLocked;
        std::vector<unsigned> changed, touched;
        // Each field is a feature, an offset and a size. A field listed twice in marked is
        // expected to be marked twice, as the layout type is when the booklet stands among the
        // reasons next to the paper type.
        std::vector<ValidationField> back, marked;
    } kCases[] = {
        { "a booklet, the duplex ruled out", 3, { 18 }, { 3, 0, 0, 0 }, 1, false, { 29 }, { 29, 40 },
          { { ctLayoutOptions, 0, 2 } }, { { ctLayoutOptions, 0, 2 }, { ctPaperType, 0, 2 } } },
        { "a booklet, the duplex ruled out by the booklet and the paper type", 3, { 5, 18 }, { 3, 0, 0, 0 }, 1,
          false, { 29 }, { 40, 29 }, { { ctLayoutOptions, 0, 2 } },
          { { ctLayoutOptions, 0, 2 }, { ctPaperType, 0, 2 }, { ctLayoutOptions, 0, 2 } } },
        { "a booklet, the duplex ruled out by the booklet alone", 3, { 5 }, { 3, 0, 0, 0 }, 1, false, {}, {}, {}, {} },
        { "a booklet, the duplex ruled out by the emulation alone", 3, { 77 }, { 3, 0, 0, 0 }, 1, false, {}, {}, {},
          {} },
        { "a booklet, the duplex usable", 1, {}, { 3, 0, 0, 0 }, 1, false, {}, {}, {}, {} },
        { "a booklet, locked", 3, { 18 }, { 3, 0, 0, 0 }, 1, true, {}, {}, {}, {} },
        { "N-up, the duplex ruled out", 3, { 18 }, { 1, 2, 0, 0 }, 1, false, {}, {}, {}, {} },
        { "two pages across a portrait sheet", 1, {}, { 1, 1, 0, 4 }, 1, false, { 29 }, { 29, 34 },
          { { ctLayoutOptions, 6, 2 } }, { { ctLayoutOptions, 6, 2 }, { ctOrientation, 0, 2 } } },
        { "two pages across a landscape sheet", 1, {}, { 1, 1, 0, 2 }, 2, false, { 29 }, { 29, 34 },
          { { ctLayoutOptions, 6, 2 } }, { { ctLayoutOptions, 6, 2 }, { ctOrientation, 0, 2 } } },
        { "two pages along a portrait sheet", 1, {}, { 1, 1, 0, 2 }, 1, false, {}, {}, {}, {} },
        { "two pages along a landscape sheet", 1, {}, { 1, 1, 0, 4 }, 2, false, {}, {}, {}, {} },
        { "no N-up layout", 1, {}, { 1, 1, 0, 0 }, 1, false, {}, {}, {}, {} },
        { "four pages", 1, {}, { 1, 2, 0, 4 }, 1, false, {}, {}, {}, {} },
        { "locked: the orientation back", 1, {}, { 1, 1, 0, 4 }, 1, true, { 34 }, { 34, 29 },
          { { ctOrientation, 0, 2 } }, { { ctOrientation, 0, 2 }, { ctLayoutOptions, 6, 2 } } },
    };
    for (const auto& c : kCases) {
        rig.Clear();
        Bytes layout(30, 0);
        // Word i lies at byte 2 * i, which puts the N-up layout, the fourth value, at offset 6 as
        // used in the table. The other words stay zero.
        for (size_t i = 0; i < c.layout.size(); ++i)
            PutU16(layout, 2 * i, c.layout[i]);
        rig.m_object.PutBytes(ctLayoutOptions, layout);
        rig.m_previous.PutBytes(ctLayoutOptions, c.bLocked ? layout : Bytes(30, 0));
        // The previous N-up layout is the opposite of the one tested, 2 for 4 and 4 for anything
        // else. It differs from the object in the booklet cases too, so a reset wider than the
        // type word would be noticed.
        if (!c.bLocked)
            rig.m_previous.PutWord(ctLayoutOptions, 6, c.layout[3] == 4 ? 2 : 4);
        rig.m_object.Put(ctOrientation, { c.nOrientation, 0 });
        // Opposite to the object's orientation, so the locked case can show it going back:
        // portrait 1 becomes 2, and layout 4 then fits the sheet.
        rig.m_previous.Put(ctOrientation, { c.nOrientation == 1 ? 2u : 1u, 0 });
        rig.Both(ctPaperType, { 0 });
        // Set in each case, including the usable ones with state 1 and no reasons, so that the
        // duplex state of an earlier case does not decide a later one.
        ScriptState(*rig.m_script, ctDuplex, c.nDuplexState, c.reasons);
        if (c.bLocked)
            rig.Lock(ctLayoutOptions);
        rig.Run(&CDevMode::ValidateLayoutOrientation);
        EXPECT_EQ(c.changed, rig.Changed()) << c.what;
        EXPECT_EQ(c.touched, rig.Touched()) << c.what;
        EXPECT_EQ(rig.BeforeWith(c.back), rig.m_object.m_blocks) << c.what;
        EXPECT_EQ(rig.MarkedWith(c.marked), rig.m_touch.m_blocks) << c.what;
    }
}

// Toner saving holds the first level, the word at offset 0; monochrome holds the four words from
// offset 4 to 11. The second and the seventh level belong to neither, so they keep 2 and 7
// although the previous state has other values in most cases.
TEST(AdjustmentLevels, TonerSavingAndMonochrome)
{
    ValidatorRig rig("");
    const struct
    {
        const char* what;
        unsigned nTonerSave, nColor;
        // Levels that already agree do not count as a change. With 3, 4, 5, 6 in the four colour
        // positions nothing is touched, though the levels around them differ. With only the last
        // one different, 60 for 6, the earlier equal ones must not end the search.
        std::vector<unsigned> previous;   // the seven words of the previous state
        std::vector<unsigned> touched;
        std::vector<ValidationField> back;
    } kCases[] = {
        { "toner saving, colour: the first level", 1, 1, { 10, 20, 30, 40, 50, 60, 70 }, { 5, 135 },
          { { ctAdjustmentLevels, 0, 2 } } },
        { "monochrome: the colour levels", 0, 0, { 10, 20, 30, 40, 50, 60, 70 }, { 5, 9 },
          { { ctAdjustmentLevels, 4, 8 } } },
        { "both", 1, 0, { 10, 20, 30, 40, 50, 60, 70 }, { 135, 5, 9 },
          { { ctAdjustmentLevels, 0, 2 }, { ctAdjustmentLevels, 4, 8 } } },
        { "monochrome, only the last colour level differs: all are tried", 0, 0, { 1, 2, 3, 4, 5, 60, 7 }, { 5, 9 },
          { { ctAdjustmentLevels, 10, 2 } } },
        { "monochrome, the levels as they were", 0, 0, { 10, 20, 3, 4, 5, 6, 70 }, {}, {} },
        { "colour, no toner saving", 0, 1, { 10, 20, 30, 40, 50, 60, 70 }, {}, {} },
    };
    for (const auto& c : kCases) {
        rig.Clear();
        rig.m_object.Put(ctAdjustmentLevels, { 1, 2, 3, 4, 5, 6, 7 });
        Bytes previous(14, 0);
        for (size_t i = 0; i < c.previous.size(); ++i)
            PutU16(previous, 2 * i, c.previous[i]);
        rig.m_previous.PutBytes(ctAdjustmentLevels, previous);
        rig.Both(ctDriverTonerSave, { c.nTonerSave });
        rig.Both(ctColorMode, { c.nColor, 0 });
        rig.Run(&CDevMode::ValidateAdjustmentLevels);
        EXPECT_EQ(rig.BeforeWith(c.back), rig.m_object.m_blocks) << c.what;
        EXPECT_EQ(c.touched, rig.Touched()) << c.what;
        // The levels are reported as changed once, even when toner saving and monochrome each put
        // back a part of them in the same run.
        EXPECT_EQ(c.touched.empty() ? std::vector<unsigned>{} : std::vector<unsigned>{ 5 }, rig.Changed()) << c.what;
    }
}

// The configurator's answers are ones that cause resets elsewhere in these tests, but each needs
// something to act on: a flag that is set, glossy printing switched on, or layout type 3. Zeros
// offer none of these.
TEST(Validators, NoBlocksNoChange)
{
    // An object that holds no block of any feature: every validator reads zeros and
    // changes nothing, with every answer of the configurator put in the way.
    ValidatorRig rig(kMemoryModel + JobModel("PrintHold") + "<Capability ID='Orientation' VALUE='TRUE' LSROTATE='TRUE'/>"
                     "<Capability ID='GlossyPrinting' VALUE='TRUE'/><Capability ID='Duplex' VALUE='TRUE'/>");
    rig.Config().m_nSecureAnswer = 8;
    rig.Config().m_nManualFeed = 1;
    ScriptState(*rig.m_script, ctGlossyPrinting, 3, { 12 });
    ScriptState(*rig.m_script, ctDuplex, 3, { 18 });
    // These validators take only the manager and fit one pointer type. The sorting and the quality
    // also take a trigger and are run separately below.
    void (CDevMode::*kPlain[])(CDmValidationMgr*) = {
        &CDevMode::ValidatePrinterMemory, &CDevMode::ValidatePageSettings, &CDevMode::ValidatePaperSource,
        &CDevMode::ValidateTransparencySeparator, &CDevMode::ValidateStapler, &CDevMode::ValidateOffset,
        &CDevMode::ValidateOutputBin, &CDevMode::ValidateHolePunching, &CDevMode::ValidateJobStorage,
        &CDevMode::ValidateOrientation, &CDevMode::ValidateLayoutOrientation, &CDevMode::ValidateAdjustmentLevels,
    };
    for (auto pfn : kPlain) {
        rig.Run(pfn);
        EXPECT_TRUE(rig.Changed().empty());
        EXPECT_TRUE(rig.Notices().empty());
        // Checked besides the change list because a validator that wrote a zero back would alter
        // no value, yet it could leave a block that was not there before.
        EXPECT_TRUE(rig.m_object.m_blocks.empty());
    }
    // The trigger is the feature's own id, as when the caller has just set it, so these two run
    // along the path on which they have the most to do.
    rig.Run(&CDevMode::ValidateSortOptions, ctSortOptions);
    rig.Run(&CDevMode::ValidateQuality, ctQuality);
    EXPECT_TRUE(rig.Changed().empty());
    EXPECT_TRUE(rig.m_object.m_blocks.empty());
}
