/*
 * Holds the COM identity of the library's classes and enumerations, and answers lookups by class
 * id, program id or name. Both tables are built on first use and kept unchanged, so the lookups
 * can hand out pointers into them, or null when nothing matches. From the class table the code
 * also derives the names and bytes of the interface id resources and the ClassEntry records. Ids,
 * flags and member values are data that clients may depend on, so an edit to a table changes what
 * they see.
 */
#include "skin/engine/classtable.h"

#include <QtEndian>

namespace vornform {
namespace {

// QUuid turns malformed text into a null id without an error, so a typing mistake in the tables
// would go unnoticed here.
QUuid g(const char* text)
{
    return QUuid(QString::fromLatin1(text));
}

std::vector<ClassInfo> buildClasses()
{
    // The flags shared by the controls; each control adds its own to them. The two classes that
    // are not controls get 0.
    const quint32 base = kMiscEveryControl;
    // Eight controls and two other classes. The others have no event interface, and so an empty
    // name and a null id for it, and no toolbox bitmap. The bitmap numbers have to follow the
    // order of art::controlsWithIcons(): VornToolTip is in slot 1 there and has 30001 here. The
    // order of the rows also sets the order of interfaceResourceNames().
    return {
        {QStringLiteral("VornContainr"), true, g("{E8EABCCD-962C-4FE6-8E91-E0F109BFEF74}"),
         QStringLiteral("_VornContainr"), g("{646299F4-017D-4EF0-8A0A-5D890A1AA604}"),
         QStringLiteral("__VornContainr"), g("{E3C61759-DBBE-4215-9687-9887E73463E6}"),
         base | kSimpleFrame | kAlignable, 30000},
        {QStringLiteral("VornToolTip"), true, g("{5220EE69-3BA1-475C-A8CA-2DC64CE98FE7}"),
         QStringLiteral("_VornToolTip"), g("{0BF1D6B4-CA3E-4B31-B436-44A2537C39FB}"),
         QStringLiteral("__VornToolTip"), g("{763A7C33-7CA0-4FD1-9810-4A99A135C6D4}"),
         base | kInvisibleAtRuntime | kNoUiActivate, 30001},
        {QStringLiteral("VornSlider"), true, g("{9D60AC8D-6A88-425F-8B80-A25DC3FF2780}"),
         QStringLiteral("_VornSlider"), g("{414AD213-89B3-42F4-B94B-BD2FD5A83FB4}"),
         QStringLiteral("__VornSlider"), g("{E8F8E173-65AB-455C-B21D-2D63D95E1263}"),
         base | kNoUiActivate, 30002},
        {QStringLiteral("VornButton"), true, g("{357A166B-A322-4F23-B8B8-F6D9A849A07E}"),
         QStringLiteral("_VornButton"), g("{6AD33184-F457-471C-89CC-21873D422070}"),
         QStringLiteral("__VornButton"), g("{2274E9D1-33C7-4B9D-B0B3-14E623B925C8}"),
         base | kActsLikeButton, 30003},
        {QStringLiteral("VornOption"), true, g("{3E7941C2-AFDD-4CC7-8DAF-DBD1E4145995}"),
         QStringLiteral("_VornOption"), g("{B414D50E-EA4F-4074-9AF4-65A19E658C7A}"),
         QStringLiteral("__VornOption"), g("{5E80AB67-5B3E-4E1A-B292-2B6C6E459D04}"),
         base, 30004},
        {QStringLiteral("VornCheck"), true, g("{F836212E-F0DC-4879-9942-8BECC6F81744}"),
         QStringLiteral("_VornCheck"), g("{E7460CDD-DB5D-46FA-9FC9-8E74D3A07289}"),
         QStringLiteral("__VornCheck"), g("{725EF97D-CB5D-4E73-B88E-085C2E38B6E1}"),
         base, 30005},
        {QStringLiteral("VornPressBar"), true, g("{3B404842-9630-45D4-B101-EB79D148F229}"),
         QStringLiteral("_VornPressBar"), g("{A321B959-48D3-4E4B-94E5-CA68EB179704}"),
         QStringLiteral("__VornPressBar"), g("{8E21F496-3A87-4980-A8DC-4EDCEF68639D}"),
         base | kNoUiActivate | kAlignable, 30006},
        {QStringLiteral("按钮的使用"), false, g("{C4B58BC7-91F4-4C9A-AFF8-EF3252B5635A}"),
         QStringLiteral("_按钮的使用"), g("{0327FCBE-13D2-49AB-A872-864E8393E431}"),
         QString(), QUuid(), 0, 0},
        {QStringLiteral("PropertyPage1"), false, g("{24E7FDFB-9262-4C0E-863F-CB77682A768A}"),
         QStringLiteral("_PropertyPage1"), g("{8D614F74-6119-4C72-B237-7A61694D7A55}"),
         QString(), QUuid(), 0, 0},
        {QStringLiteral("VornForm"), true, g("{6D83B6BC-5F2F-4AE0-94BF-0119A171E67C}"),
         QStringLiteral("_VornForm"), g("{80BE330C-0BBF-4A1D-BAC7-5111FF3B627B}"),
         QStringLiteral("__VornForm"), g("{424D6BAD-C412-4240-905A-DBF031A01087}"),
         base | kInvisibleAtRuntime, 30007},
    };
}

// Numbers the names one after another from first. With first = 1, the fifteen names of ButtonTypes
// get 1 to 15. A name put in the middle shifts the value of each one after it, so new names belong
// at the end.
std::vector<EnumMember> named(std::initializer_list<const char*> names, qint32 first = 0)
{
    std::vector<EnumMember> out;
    qint32 v = first;
    // The names are decoded as UTF-8, which the Chinese ones need.
    for (const char* n : names)
        out.push_back({v++, QString::fromUtf8(n)});
    return out;
}

// Values come from position, so the same word can differ between enumerations: "Solid" is 1 in
// BdStyle and BackStyles but 0 in FillStyleS. The names are kept exactly as written, including the
// blank at the end of "Transparents " in two of them. MnuStyle has 24 names, 0 to 23, one for each
// skin number. IconMode has to agree with VornToolTip::IconMode, where the information icon is 2.
std::vector<EnumInfo> buildEnums()
{
    return {
        {QStringLiteral("MnuStyle"), g("{3BD4B7D7-483B-4093-B13F-DEC1EED3D18E}"),
         named({"蓝色经典1", "时尚世界", "蓝色魅力1", "幽蓝世界", "流线造型1", "流线造型2", "深海幽蓝",
                "金属时代", "蓝色魅力2", "电子时尚1", "发光金属", "缤纷世界", "蓝色经典2", "电子时尚2",
                "电子时尚3", "条纹之美", "天蓝光泽", "蓝色超平", "时尚蓝色", "Mac", "红色管道",
                "XP时代", "微型世界", "水晶巧克力"})},
        {QStringLiteral("BdStyle"), g("{2BFF3F99-B986-4D9D-A620-6B2298BAAA72}"),
         named({"Transparents ", "Solid", "Dash", "Dot", "Dash -Dot", "Dash -Dot- Dot", "Inside Solid"})},
        {QStringLiteral("BackStyles"), g("{07F6E985-31D4-4362-91AD-CE0502A33BA3}"),
         named({"Transparents ", "Solid"})},
        {QStringLiteral("FillStyleS"), g("{EDCFDED8-4251-405D-B0B0-F8C6FC8B3137}"),
         named({"Solid", "Transparents", "Horizontal line", "Vertical Line", "Upward Diagonal",
                "DownWard Diagonal", "Cross", "Diagonal Cross"})},
        {QStringLiteral("State"), g("{7531F33E-0271-48E9-A975-B097F9EC6025}"),
         named({"Unchecked", "Checked", "Mixed"})},
        {QStringLiteral("ButtonTypes"), g("{E1F8916B-41EC-4732-9469-119CD8A98660}"),
         named({"VornButton", "Windows 32-bit", "Windows XP", "Mac", "Java metal", "Netscape 6",
                "Simple Flat", "Flat Highlight", "office XP", "MacOS-X", "TRANSPARENT", "3D Hover",
                "Oval Flat", "KDE 2", "Windows XP Press"}, 1)},
        {QStringLiteral("ColorTypes"), g("{E415FA81-A463-4660-88DB-2C22D8645036}"),
         named({"Use Windows", "Custom", "Force Standard", "Use Container"}, 1)},
        {QStringLiteral("PicPositions"), g("{B72998C6-B481-4CEA-9A2E-E25C373F5762}"),
         named({"cbLeft", "cbRight", "cbTop", "cbBottom", "cbBackground"})},
        {QStringLiteral("fx"), g("{81A9F9EF-E7FE-48DF-A538-BCC4F76134E8}"),
         named({"cbNone", "cbEmbossed", "cbEngraved", "cbShadowed"})},
        {QStringLiteral("sOrientationConstants"), g("{151F9164-4A20-4FD9-B663-598C62ABD1AC}"),
         named({"Horizontal", "Vertical"})},
        {QStringLiteral("sRailStyleConstants"), g("{88626492-96E9-4A41-BD24-37CD4D3E7AB3}"),
         named({"Sunken", "Raised", "SunkenSoft", "RaisedSoft"})},
        {QStringLiteral("IconMode"), g("{EDA16B08-C3A0-456F-AB0E-D858FE23447D}"),
         named({"Exclamation Icon", "Question Icon", "Information Icon", "Critical Icon"})},
        {QStringLiteral("XPContainerStyles"), g("{B7CB2AC1-BA94-4EA2-8C8F-46B9AC1BF04C}"),
         named({"Header Visible", "Header Invisible"})},
        {QStringLiteral("XPContainerThemes"), g("{2358C7BF-7681-4442-9440-412533AA5112}"),
         named({"XP Blue", "XP Dark Blue", "XP Dark Green", "XP Green", "XP Light Blue",
                "XP Light Green", "XP Orange", "XP Pastel Green", "XP Purple", "XP Red",
                "XP Silver", "XP Yellow"})},
        {QStringLiteral("Shapes"), g("{279825E3-0086-4B49-B3E3-80ED4C0F06C6}"),
         named({"Rectangle", "Square", "Oval", "Circle", "Rounded Rectangle", "Rounded Square"})},
    };
}

} // namespace

// Built on the first call; C++ makes that initialisation happen once even with several threads.
// The vector is const and never grows, so pointers to its elements stay valid while the program
// runs.
const std::vector<ClassInfo>& classTable()
{
    static const std::vector<ClassInfo> table = buildClasses();
    return table;
}

// Returns null for an unknown class id; the caller doesn't own the result.
const ClassInfo* classByClsid(const QUuid& clsid)
{
    for (const ClassInfo& c : classTable())
        if (c.clsid == clsid)
            return &c;
    return nullptr;
}

// Case is ignored, as is usual for COM program ids. The id comes from progId() for each row, so it
// isn't stored in the table.
const ClassInfo* classByProgId(const QString& progId)
{
    for (const ClassInfo& c : classTable())
        if (c.progId().compare(progId, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Unlike the search by program id, this one is case-sensitive: "vorntooltip" finds nothing. The
// VornToolTip constructor dereferences the result, so renaming a row means changing such callers
// too.
const ClassInfo* classByName(const QString& name)
{
    for (const ClassInfo& c : classTable())
        if (c.name == name)
            return &c;
    return nullptr;
}

const std::vector<EnumInfo>& enumerations()
{
    static const std::vector<EnumInfo> all = buildEnums();
    return all;
}

// An exact, case-sensitive match on the enumeration's name, for example "FillStyleS" with its
// capital S at the end; null when there is none.
const EnumInfo* enumerationByName(const QString& name)
{
    for (const EnumInfo& e : enumerations())
        if (e.name == name)
            return &e;
    return nullptr;
}

const LibraryIdentity& libraryIdentity()
{
    // Default-constructed, so its values are those the type itself supplies.
    static const LibraryIdentity identity;
    return identity;
}

// Lays the id out as a GUID sits in memory on Windows: the first three fields little-endian, the
// last eight bytes in written order. {5220EE69-3BA1-475C-...} starts with 69 EE 20 52 A1 3B 5C 47.
// Writing through qToLittleEndian gives the same bytes on any host.
QByteArray guidBytes(const QUuid& guid)
{
    QByteArray out(16, '\0');
    qToLittleEndian<quint32>(guid.data1, out.data());
    qToLittleEndian<quint16>(guid.data2, out.data() + 4);
    qToLittleEndian<quint16>(guid.data3, out.data() + 6);
    for (int i = 0; i < 8; ++i)
        out[8 + i] = static_cast<char>(guid.data4[i]);
    return out;
}

// One name per class and a second for controls, which have an event interface: 18 names from the
// ten rows. VornToolTip gives "_IID_VORNTOOLTIP" and "_SRCIID_VORNTOOLTIP". interfaceResource()
// builds the same names to find a row, so the prefixes and the upper case have to change in both.
QStringList interfaceResourceNames()
{
    QStringList names;
    for (const ClassInfo& c : classTable()) {
        names << QStringLiteral("_IID_") + c.name.toUpper();
        if (c.isControl)
            names << QStringLiteral("_SRCIID_") + c.name.toUpper();
    }
    return names;
}

// The name must be in the upper-case form that interfaceResourceNames() lists, since the
// comparison is exact. An unknown name, or a "_SRCIID_" name for a class that isn't a control,
// gives an empty array.
QByteArray interfaceResource(const QString& resourceName)
{
    for (const ClassInfo& c : classTable()) {
        QUuid guid;
        if (resourceName == QStringLiteral("_IID_") + c.name.toUpper())
            guid = c.iid;
        else if (c.isControl && resourceName == QStringLiteral("_SRCIID_") + c.name.toUpper())
            guid = c.eventIid;
        else
            continue;
        // The id is preceded by its length, 16, as four little-endian bytes (10 00 00 00), which
        // makes 20 bytes in total.
        QByteArray out(4, '\0');
        qToLittleEndian<quint32>(16, out.data());
        return out + guidBytes(guid);
    }
    return {};
}

// Flattens a table row into a record of its own. Whether the class can be created is the caller's
// decision and isn't derived from isControl. The program id is worked out here and stored, while
// the names of the interfaces are not carried over.
ClassEntry toEntry(const ClassInfo& info, bool creatable)
{
    ClassEntry e;
    e.name = info.name;
    e.isControl = info.isControl;
    e.clsid = info.clsid;
    e.iid = info.iid;
    e.eventIid = info.eventIid;
    e.progId = info.progId();
    e.miscStatus = info.miscStatus;
    e.toolboxBitmap = info.toolboxBitmap;
    e.creatable = creatable;
    return e;
}

} // namespace vornform
