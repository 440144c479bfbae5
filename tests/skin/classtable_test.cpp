// The library's contract as data: classes in registration order with their identifiers
// and registration values, the enumerations, and the interface resources.
#include "skin/controls/vornbutton.h"
#include "skin/controls/vornform.h"
#include "skin/controls/vorntooltip.h"
#include "skin/engine/classtable.h"

#include <gtest/gtest.h>

using namespace vornform;

// Checks the class table, enumerations, interface resources, library identity and member help
// strings against expected values written out in the tests. In this first test each entry is
// compared with the row at the same index, so a reordered table fails even if its content is
// right, and the entry is then looked up again by class id and by program id. Later tests fetch
// enumerations and resources by name and compare their counts, end values and bytes. The tests
// share no state and can run in any order.
TEST(ClassTable, ClassesInRegistrationOrder)
{
    struct Row {
        const char* name;
        bool control;
        const char* clsid;
        const char* iid;
        quint32 misc;
        int toolbox;
    };
    // Misc values are sums of bits. 131473 (VornOption, VornCheck) is contained in the value of
    // each other control here, and VornForm's 132497 is that plus 1024. The two non-control rows
    // hold 0 for both misc and toolbox.
    const Row rows[] = {
        {"VornContainr", true, "{E8EABCCD-962C-4FE6-8E91-E0F109BFEF74}", "{646299F4-017D-4EF0-8A0A-5D890A1AA604}", 229777, 30000},
        {"VornToolTip", true, "{5220EE69-3BA1-475C-A8CA-2DC64CE98FE7}", "{0BF1D6B4-CA3E-4B31-B436-44A2537C39FB}", 148881, 30001},
        {"VornSlider", true, "{9D60AC8D-6A88-425F-8B80-A25DC3FF2780}", "{414AD213-89B3-42F4-B94B-BD2FD5A83FB4}", 147857, 30002},
        {"VornButton", true, "{357A166B-A322-4F23-B8B8-F6D9A849A07E}", "{6AD33184-F457-471C-89CC-21873D422070}", 135569, 30003},
        {"VornOption", true, "{3E7941C2-AFDD-4CC7-8DAF-DBD1E4145995}", "{B414D50E-EA4F-4074-9AF4-65A19E658C7A}", 131473, 30004},
        {"VornCheck", true, "{F836212E-F0DC-4879-9942-8BECC6F81744}", "{E7460CDD-DB5D-46FA-9FC9-8E74D3A07289}", 131473, 30005},
        {"VornPressBar", true, "{3B404842-9630-45D4-B101-EB79D148F229}", "{A321B959-48D3-4E4B-94E5-CA68EB179704}", 180625, 30006},
        {"按钮的使用", false, "{C4B58BC7-91F4-4C9A-AFF8-EF3252B5635A}", "{0327FCBE-13D2-49AB-A872-864E8393E431}", 0, 0},
        {"PropertyPage1", false, "{24E7FDFB-9262-4C0E-863F-CB77682A768A}", "{8D614F74-6119-4C72-B237-7A61694D7A55}", 0, 0},
        {"VornForm", true, "{6D83B6BC-5F2F-4AE0-94BF-0119A171E67C}", "{80BE330C-0BBF-4A1D-BAC7-5111FF3B627B}", 132497, 30007},
    };
    const auto& table = classTable();
    // Must be an ASSERT: the loop indexes rows by the table's size, so a longer table would read
    // past the end of the array.
    ASSERT_EQ(table.size(), std::size(rows));
    for (size_t i = 0; i < table.size(); ++i) {
        const ClassInfo& c = table[i];
        SCOPED_TRACE(c.name.toStdString());
        // UTF-8 here because one class name is Chinese; the identifiers below are plain ASCII, so
        // Latin-1 is enough for them.
        EXPECT_EQ(c.name, QString::fromUtf8(rows[i].name));
        EXPECT_EQ(c.isControl, rows[i].control);
        EXPECT_EQ(c.clsid, QUuid(QString::fromLatin1(rows[i].clsid)));
        EXPECT_EQ(c.iid, QUuid(QString::fromLatin1(rows[i].iid)));
        EXPECT_EQ(c.miscStatus, rows[i].misc);
        EXPECT_EQ(c.toolboxBitmap, rows[i].toolbox);
        EXPECT_EQ(c.progId(), QStringLiteral("VornFormControl.") + c.name);
        EXPECT_EQ(c.coclassFlags(), c.isControl ? 0x20u : 0u);
        // Both sides are booleans: a control must have an event interface id and a non-control
        // must have a null one.
        EXPECT_EQ(c.eventIid.isNull(), !c.isControl);
        // Compares addresses, not contents: the lookups must return the table's own entry. Two
        // entries with the same id would also show here, since one of them would get the other's
        // address.
        EXPECT_EQ(classByClsid(c.clsid), &c);
        EXPECT_EQ(classByProgId(c.progId()), &c);
    }
    // Every control has the base set; the invisible ones say so.
    for (const ClassInfo& c : table) {
        if (c.isControl) {
            // Masked before comparing, because a control may carry further bits on top of the base
            // set.
            EXPECT_EQ(c.miscStatus & kMiscEveryControl, kMiscEveryControl) << c.name.toStdString();
        }
    }
    EXPECT_TRUE(classByName(QStringLiteral("VornForm"))->miscStatus & kInvisibleAtRuntime);
    EXPECT_TRUE(classByName(QStringLiteral("VornToolTip"))->miscStatus & kInvisibleAtRuntime);
    // The counterexample for the flag: 1024 is the one bit that VornForm's 132497 has and
    // VornButton's 135569 lacks.
    EXPECT_FALSE(classByName(QStringLiteral("VornButton"))->miscStatus & kInvisibleAtRuntime);
    // A freshly generated id cannot be in the table, so this is the miss case: null, not a default
    // entry.
    EXPECT_EQ(classByClsid(QUuid::createUuid()), nullptr);
}

TEST(ClassTable, EnumerationsOfTheTypeLibrary)
{
    const EnumInfo* skins = enumerationByName(QStringLiteral("MnuStyle"));
    ASSERT_NE(skins, nullptr);
    EXPECT_EQ(skins->guid, QUuid(QStringLiteral("{3BD4B7D7-483B-4093-B13F-DEC1EED3D18E}")));
    // Stops the test on a wrong count, since members 0, 19 and 23 are indexed next.
    ASSERT_EQ(skins->members.size(), 24u);
    EXPECT_EQ(skins->members[0].name, QStringLiteral("蓝色经典1"));
    EXPECT_EQ(skins->members[19].name, QStringLiteral("Mac"));
    // Values start at 0 here, so the last of 24 members has the value 23.
    EXPECT_EQ(skins->members[23].value, 23);
    EXPECT_EQ(skins->members[23].name, QStringLiteral("水晶巧克力"));

    struct Row {
        const char* name;
        size_t count;
        qint32 firstValue;
        const char* firstName;
    };
    // The trailing space in "Transparents " is part of the member name in BdStyle and BackStyles.
    // FillStyleS has the same word without it, as checked below, so trimming either one breaks the
    // test.
    const Row rows[] = {
        {"BdStyle", 7, 0, "Transparents "},     {"BackStyles", 2, 0, "Transparents "},
        {"FillStyleS", 8, 0, "Solid"},          {"State", 3, 0, "Unchecked"},
        {"ButtonTypes", 15, 1, "VornButton"},   {"ColorTypes", 4, 1, "Use Windows"},
        {"PicPositions", 5, 0, "cbLeft"},       {"fx", 4, 0, "cbNone"},
        {"sOrientationConstants", 2, 0, "Horizontal"}, {"sRailStyleConstants", 4, 0, "Sunken"},
        {"IconMode", 4, 0, "Exclamation Icon"}, {"XPContainerStyles", 2, 0, "Header Visible"},
        {"XPContainerThemes", 12, 0, "XP Blue"}, {"Shapes", 6, 0, "Rectangle"},
    };
    // The 14 rows plus MnuStyle, which is checked on its own above, give 15. A new enumeration
    // fails here until it gets a row.
    EXPECT_EQ(enumerations().size(), std::size(rows) + 1);
    for (const Row& r : rows) {
        const EnumInfo* e = enumerationByName(QString::fromLatin1(r.name));
        ASSERT_NE(e, nullptr) << r.name;
        EXPECT_FALSE(e->guid.isNull());
        // Has to hold before front() is called, which is undefined on an empty list.
        ASSERT_EQ(e->members.size(), r.count) << r.name;
        EXPECT_EQ(e->members.front().value, r.firstValue);
        EXPECT_EQ(e->members.front().name, QString::fromLatin1(r.firstName));
    }
    EXPECT_EQ(enumerationByName(QStringLiteral("FillStyleS"))->members[1].name, QStringLiteral("Transparents"));
    EXPECT_EQ(enumerationByName(QStringLiteral("FillStyleS"))->members.back().name, QStringLiteral("Diagonal Cross"));
    EXPECT_EQ(enumerationByName(QStringLiteral("FillStyleS"))->members.back().value, 7);
    // ButtonTypes counts from 1, so its 15 members end at 15, while the 8 members of FillStyleS
    // count from 0 and end at 7.
    EXPECT_EQ(enumerationByName(QStringLiteral("ButtonTypes"))->members.back().value, 15);
}

TEST(ClassTable, InterfaceResourcesHoldLengthAndGuidLayout)
{
    const QByteArray button = interfaceResource(QStringLiteral("_IID_VORNBUTTON"));
    // {6AD33184-F457-471C-89CC-21873D422070}: length 16, Data1-3 little-endian, Data4.
    const QByteArray expected = QByteArray::fromHex("10000000" "8431d36a" "57f4" "1c47" "89cc21873d422070");
    EXPECT_EQ(button, expected);
    // mid(4) skips the length prefix, leaving the bare 16 bytes that guidBytes gives.
    EXPECT_EQ(interfaceResource(QStringLiteral("_SRCIID_VORNBUTTON")).mid(4),
              guidBytes(QUuid(QStringLiteral("{2274E9D1-33C7-4B9D-B0B3-14E623B925C8}"))));
    // 4 bytes of length and 16 of GUID. Classes that are not controls have this resource too.
    EXPECT_EQ(interfaceResource(QStringLiteral("_IID_PROPERTYPAGE1")).size(), 20);
    EXPECT_EQ(interfaceResource(QStringLiteral("_IID_按钮的使用")).size(), 20);
    // A property page has no event interface, so the name is unknown and the result is an empty
    // array.
    EXPECT_TRUE(interfaceResource(QStringLiteral("_SRCIID_PROPERTYPAGE1")).isEmpty());
    // Eight controls with an _IID_ and a _SRCIID_ resource each, and two other classes with an
    // _IID_ alone: 18 names.
    EXPECT_EQ(interfaceResourceNames().size(), 8 * 2 + 2);
}

TEST(ClassTable, LibraryIdentityKeptAsData)
{
    const LibraryIdentity& id = libraryIdentity();
    EXPECT_EQ(id.libid, QUuid(QStringLiteral("{3FC7E534-957E-43ED-B05F-E7318E40B91A}")));
    EXPECT_EQ(id.typeLibrary, QStringLiteral("VornFormControl"));
    EXPECT_EQ(id.fileVersion, QStringLiteral("1.05"));
    EXPECT_EQ(id.fixedVersion[1], 5);
    EXPECT_EQ(id.language, 0x0804);
    EXPECT_EQ(id.codePage, 1200);
    EXPECT_EQ(id.threadingModel, QStringLiteral("Apartment"));
    // The default interface has all the bits of the event interface's 0x1090 and 0x0140 besides.
    EXPECT_EQ(kTypeFlagsDefaultInterface, 0x11D0u);
    EXPECT_EQ(kTypeFlagsEventInterface, 0x1090u);
}

TEST(ClassTable, MembersCarryTheirTypeLibraryHelpStrings)
{
    struct Row {
        // A plain function pointer, so helpText has to stay a static member; no control is created
        // to ask for a text.
        QString (*helpText)(qint32);
        qint32 dispid;
        const char* text;
    };
    // Ids are resolved per class: 0x68030000 has a text on VornForm and none on VornButton. An
    // empty string stands for a member without help text.
    const Row rows[] = {
        {&VornForm::helpText, 0x68030000, "设置窗口菜单的样式,请将它设置为(0-10)以内的数字"},  // MnuStyleIdx
        {&VornForm::helpText, 0x60030002, ""},                                                 // LoadSkin
        {&VornButton::helpText, 0x68030001, "样式"},                                          // Style
        {&VornButton::helpText, 0x68030000, ""},                                              // Caption
        {&VornToolTip::helpText, 0x68030007, "Returns/sets the background color used to display text and graphics in an object."},
        {&VornToolTip::helpText, -512, "Returns a Font object."},
        {&VornToolTip::helpText, 0x68030006, "Returns/sets the foreground color used to display text and graphics in an object."},
        {&VornToolTip::helpText, 0x68030005, ""},  // TipText
    };
    // The id is printed in hex on failure, so -512 shows as fffffe00.
    for (const Row& row : rows)
        EXPECT_EQ(row.helpText(row.dispid), QString::fromUtf8(row.text)) << std::hex << row.dispid;
}
