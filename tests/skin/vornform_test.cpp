// The form-skin control as a host meets it: made by the class factory on a host form,
// driven by its members by dispatch id, with the settings store in a temporary folder
// and the boxes through a recording prompter.
#include "enginefixture.h"
#include "platform/prompter.h"
#include "skin/controls/registercontrols.h"
#include "skin/controls/vornform.h"
#include "skin/controls/vorncontainr.h"
#include "skin/engine/artwork.h"
#include "skin/engine/classtable.h"
#include "skin/engine/enginestate.h"
#include "skin/engine/errors.h"
#include "skin/engine/librarycore.h"
#include "skin/engine/menubar.h"
#include "skin/engine/nccalcsize.h"
#include "skin/engine/subclasser.h"
#include "tests/support/testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <QApplication>
#include <QTest>

using namespace vornform;

namespace {

// The numbers have to match the ids the control registers, because the tests call its members only
// through them.
constexpr qint32 dLoadSkin = 0x60030002, dSkinFormFile = 0x60030003, dMnuStyleIdx = 0x68030000,
                 dCloseSkin = 0x6003000D, dMiniSize = 0x6003000E, dAddToTry = 0x6003000F,
                 dUnloadTryIcon = 0x60030010, dSetWindowOnTop = 0x60030011, dDoRndForm = 0x60030012,
                 dAutoSkinControl = 0x60030013, dTmpColor = 0x40030007;

// Gives each test its own settings folder and a prompter that records boxes instead of showing
// them, so a box can be counted and read afterwards.
class FormSkinTest : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        ASSERT_TRUE(settingsDir.isValid());
        // setPath is static and acts on the settings objects made after it. It has to run before a
        // control opens its store, or the test would read and change the settings of whoever runs
        // it.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        engine().setPrompter(&prompter);
    }

    // A control is started in one of two ways, as a host does: from a stored bag or as a new one
    // with its defaults. The form is its parent and deletes it.
    VornForm* make(const QVariantMap* bag = nullptr)
    {
        const ClassInfo* info = classByName(QStringLiteral("VornForm"));
        Control* control = nullptr;
        EXPECT_EQ(library.create(info->clsid, info->iid, form.get(), &control), kOk);
        auto* c = dynamic_cast<VornForm*>(control);
        if (bag) {
            Failure failure;
            EXPECT_TRUE(c->readProperties(*bag, failure)) << failure.number;
        } else {
            c->initNew();
        }
        return c;
    }
    // The arguments are passed by reference, because a member may write to them: LoadSkin puts the
    // corrected skin number back into the first one.
    static Failure call(Control* c, qint32 id, QVariantList& args, CallKind kind = CallKind::Method)
    {
        QVariant result;
        Failure failure;
        // The returned bool is not needed here, since a failure number of 0 stands for success.
        c->invoke(id, kind, args, result, failure);
        return failure;
    }
    static Failure call(Control* c, qint32 id, QVariant arg = {}, CallKind kind = CallKind::Method)
    {
        QVariantList args;
        // An invalid QVariant means a call without arguments. The values 0 and false are valid and
        // are passed on.
        if (arg.isValid())
            args << arg;
        return call(c, id, args, kind);
    }
    // QSettings puts an INI file in a folder named after the organisation, with a name made from
    // the application, below the path set in SetUp.
    QString storePath() const { return settingsDir.path() + QStringLiteral("/VornForm/VornForm.ini"); }
    // The stored value, whatever the case of its name; empty when there is none.
    QString stored() const
    {
        QSettings s(storePath(), QSettings::IniFormat);
        s.beginGroup(QStringLiteral("Skin"));
        for (const QString& key : s.childKeys())
            if (key.compare(QStringLiteral("idx"), Qt::CaseInsensitive) == 0)
                return s.value(key).toString();
        return {};
    }
    void store(const QString& key, const QString& value)
    {
        // The object lives only for this call. Its destructor writes the value out, so the control
        // finds it when it opens the store itself.
        QSettings s(storePath(), QSettings::IniFormat);
        s.setValue(QStringLiteral("Skin/") + key, value);
    }
    // -100 stands for no menu bar. The styles the tests expect are 0 or more, so it cannot be
    // mistaken for one.
    static int menuStyleOf(VornForm* c) { return c->caption().menuBar() ? c->caption().menuBar()->menuStyle() : -100; }

    QTemporaryDir settingsDir;
    platform::FakePrompter prompter;
};

TEST_F(FormSkinTest, CreatedHiddenAtIconSizeAndKeepsItsBag)
{
    // The extents are in hundredths of a millimetre: 847 * 96 / 2540 is 32 pixels. Their
    // lower-case names have to come back unchanged.
    const QVariantMap bag{{QStringLiteral("_extentx"), 847}, {QStringLiteral("_extenty"), 847},
                          {QStringLiteral("MnuStyleIdx"), 5}};
    VornForm* c = make(&bag);
    EXPECT_FALSE(c->isVisible());
    EXPECT_EQ(c->size(), QSize(32, 32));
    c->resize(100, 80);
    // The control keeps its icon size whatever the host asks for.
    EXPECT_EQ(c->size(), QSize(32, 32));
    EXPECT_EQ(c->mnuStyleIdx(), 5);
    EXPECT_EQ(c->writeProperties(), bag);
    EXPECT_EQ(call(c, dMnuStyleIdx, 0, CallKind::PropertyPut).number, 0);
    // 0 is the default and so is not written. A bag without the entry and one with 0 mean the
    // same.
    EXPECT_FALSE(c->writeProperties().contains(QStringLiteral("MnuStyleIdx")));

    // The property is a 16-bit integer: 40000 is above 32767 and gives 6, Visual Basic's overflow.
    // The old value stays.
    EXPECT_EQ(call(c, dMnuStyleIdx, 40000, CallKind::PropertyPut).number, 6);
    EXPECT_EQ(c->mnuStyleIdx(), 0);
    Failure refused;
    VornForm* other = make();
    // Text that is no number fails with 13, a type mismatch, and not with the overflow above.
    EXPECT_FALSE(other->readProperties({{QStringLiteral("MnuStyleIdx"), QStringLiteral("x")}}, refused));
    EXPECT_EQ(refused.number, 13);
    EXPECT_EQ(call(c, dTmpColor, 0x123456, CallKind::PropertyPut).number, 0);
    QVariantList none;
    QVariant result;
    Failure failure;
    ASSERT_TRUE(c->invoke(dTmpColor, CallKind::PropertyGet, none, result, failure));
    EXPECT_EQ(result.toInt(), 0x123456);
}

// One row of the LoadSkin table: what is set and stored before the call, then what the argument,
// the menu style, the store and the error must be after it.
struct LoadCase {
    const char* name;
    int idx;
    int mnuStyleIdx;
    const char* storedKey;   // null: nothing stored before
    const char* storedValue;
    // The argument goes in by reference, so a negative skin number comes back as 0.
    int argAfter;
    int menuStyle;           // -100: nothing applied
    const char* storeAfter;  // empty: nothing stored
    int error;
};

class LoadSkinTable : public FormSkinTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadSkinTable, AppliesStoresAndReports)
{
    const LoadCase& t = GetParam();
    // A null key leaves the store empty, which is another case than a stored value that is an
    // empty text.
    if (t.storedKey)
        store(QString::fromLatin1(t.storedKey), QString::fromLatin1(t.storedValue));
    VornForm* c = make();
    ASSERT_EQ(call(c, dMnuStyleIdx, t.mnuStyleIdx, CallKind::PropertyPut).number, 0);
    QVariantList args{t.idx};
    EXPECT_EQ(call(c, dLoadSkin, args).number, t.error);
    // Checked for failing calls too: the argument keeps its number when the stored style cannot be
    // used.
    EXPECT_EQ(args[0].toInt(), t.argAfter);
    EXPECT_EQ(menuStyleOf(c), t.menuStyle);
    // An empty text in the table equals the null string that stored() returns when there is no
    // entry.
    EXPECT_EQ(stored(), QString::fromLatin1(t.storeAfter));
    // The picture is missing only when the skin number was passed over. In the two rows with an
    // error it is there, although no menu style was applied, because the picture is set before the
    // stored style is read.
    EXPECT_EQ(c->captionPicture().isNull(), t.menuStyle == -100 && t.error == 0);
    if (t.menuStyle != -100) {
        // Caption pictures are numbered from 1100 by skin: skin 7 uses 1107, and the corrected -3
        // uses 1100.
        EXPECT_EQ(c->captionPicture(), loadBitmap(1100 + t.argAfter));
    }
}

// The numbers 24, 30 and 255 apply nothing, store nothing and report no error. A MnuStyleIdx of 12
// is used as it is, while -1 and 31 take the stored number, or 0 if there is none. It is read
// before the new skin is stored: with 5 stored, skin 7 gets menu style 5 and leaves "7". A stored
// "abc" fails with 13 and 70000 with 6, and both stay in the store.
INSTANTIATE_TEST_SUITE_P(
    FormSkin, LoadSkinTable,
    ::testing::Values(LoadCase{"negative", -3, 0, nullptr, "", 0, 0, "0", 0},
                      LoadCase{"skin255", 255, 0, nullptr, "", 255, -100, "", 0},
                      LoadCase{"skin30", 30, 0, nullptr, "", 30, -100, "", 0},
                      LoadCase{"skin24", 24, 0, nullptr, "", 24, -100, "", 0},
                      LoadCase{"ownStyle", 7, 12, nullptr, "", 7, 12, "7", 0},
                      LoadCase{"storedStyle", 7, -1, "Idx", "5", 7, 5, "7", 0},
                      LoadCase{"storedLowerCase", 7, 31, "idx", "9", 7, 9, "7", 0},
                      LoadCase{"nothingStored", 7, -1, nullptr, "", 7, 0, "7", 0},
                      LoadCase{"storedText", 7, -1, "Idx", "abc", 7, -100, "abc", 13},
                      LoadCase{"storedTooLarge", 7, -1, "Idx", "70000", 7, -100, "70000", 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormSkinTest, LoadSkinWithoutAFormIsAnError)
{
    const ClassInfo* info = classByName(QStringLiteral("VornForm"));
    Control* control = nullptr;
    ASSERT_EQ(library.create(info->clsid, info->iid, nullptr, &control), kOk);
    // Without a parent nobody deletes the control, so the test has to own it.
    std::unique_ptr<QWidget> owner(control->widget());
    EXPECT_EQ(call(control, dLoadSkin, 3).number, 13);
    // The call fails before the skin number reaches the store.
    EXPECT_EQ(stored(), QString());
}

TEST_F(FormSkinTest, AStoreThatCannotBeWrittenIsReported)
{
    // The store's folder is a plain file: nothing can be written below it.
    const QString blocked = settingsDir.path() + QStringLiteral("/blocked");
    // Opening the file for writing creates it. The store would need a folder of this name, and
    // none can be made where a plain file stands.
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, blocked);
    VornForm* c = make();
    // 75 is Visual Basic's error for a path or file that cannot be accessed.
    EXPECT_EQ(call(c, dLoadSkin, 4).number, 75);
    // -1 makes LoadSkin look for a stored style first. The call must still report 75 and not fail
    // some other way on the empty store.
    ASSERT_EQ(call(c, dMnuStyleIdx, -1, CallKind::PropertyPut).number, 0);
    EXPECT_EQ(call(c, dLoadSkin, 4).number, 75);
    EXPECT_TRUE(prompter.records().empty());
    // A file skin shows its box instead.
    const QString main = settingsDir.path() + QStringLiteral("/caption.png");
    ASSERT_TRUE(loadBitmap(1104).save(main));
    QVariantList files{main, main};
    // Both pictures are good here and only the store fails. The call still reports 0 to its
    // caller, and the user gets the same box as for a bad picture.
    EXPECT_EQ(call(c, dSkinFormFile, files).number, 0);
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_EQ(prompter.records()[0].box.title, QStringLiteral("格式不正确"));
}

TEST_F(FormSkinTest, SkinFormFileTakesTwoPictureFilesOrShowsItsBox)
{
    VornForm* c = make();
    // A number stored beforehand makes it visible that a refused picture file leaves the store as
    // it was.
    store(QStringLiteral("Idx"), QStringLiteral("4"));
    const QString missing = settingsDir.path() + QStringLiteral("/none.png");
    QVariantList missingFiles{missing, missing};
    // A bad file is not an error for the caller: the number is 0 and the box is the only sign.
    EXPECT_EQ(call(c, dSkinFormFile, missingFiles).number, 0);
    ASSERT_EQ(prompter.records().size(), 1u);
    const platform::MessageBoxSpec& box = prompter.records()[0].box;
    EXPECT_EQ(box.title, QStringLiteral("格式不正确"));
    EXPECT_EQ(box.text, QStringLiteral("图片格式不正确,请设置一个正确的文件路径."));
    EXPECT_EQ(box.icon, platform::BoxIcon::Exclamation);
    EXPECT_EQ(box.buttons, platform::BoxButtons::Ok);
    EXPECT_EQ(stored(), QStringLiteral("4"));
    EXPECT_EQ(c->caption().menuBar(), nullptr);

    // A named pipe or a huge file under a picture's name: the same box, at once.
    for (const testsupport::Unreadable kind : testsupport::kUnreadableKinds) {
        SCOPED_TRACE(testsupport::unreadableName(kind));
        const QString odd = settingsDir.path() + QStringLiteral("/odd.png");
        testsupport::makeUnreadable(odd, kind);
        testsupport::PipeReleaser releaser(odd);
        // Cleared in each round, so that the count of 1 below means this call alone.
        prompter.clear();
        QElapsedTimer clock;
        clock.start();
        // The same file stands for both pictures, so the refusal does not show which of the two
        // was read first.
        QVariantList oddFiles{odd, odd};
        EXPECT_EQ(call(c, dSkinFormFile, oddFiles).number, 0);
        EXPECT_TRUE(testsupport::tookNoWait(clock, releaser));
        ASSERT_EQ(prompter.records().size(), 1u);
        EXPECT_EQ(prompter.records()[0].box.text, QStringLiteral("图片格式不正确,请设置一个正确的文件路径."));
        EXPECT_EQ(stored(), QStringLiteral("4"));
    }
    QFile::remove(settingsDir.path() + QStringLiteral("/odd.png"));

    // Two good files, written from the generated strips of skin 3.
    const QString main = settingsDir.path() + QStringLiteral("/caption.png");
    // The caption is saved as PNG and the border as BMP, so both formats have to load.
    const QString border = settingsDir.path() + QStringLiteral("/border.bmp");
    ASSERT_TRUE(loadBitmap(1103).save(main));
    ASSERT_TRUE(loadBitmap(1203).save(border));
    QVariantList files{main, border};
    EXPECT_EQ(call(c, dSkinFormFile, files).number, 0);
    // Still the one box of the last round above: loading the good files added none.
    EXPECT_EQ(prompter.records().size(), 1u);
    // 255 in the store stands for a skin from files. LoadSkin with 255 applies nothing, as the
    // table above shows.
    EXPECT_EQ(stored(), QStringLiteral("255"));
    // Both pictures are brought to one pixel format before they are compared, since saving and
    // loading may change the format but not the colours.
    EXPECT_EQ(c->captionPicture().convertToFormat(QImage::Format_RGB32),
              loadBitmap(1103).convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(menuStyleOf(c), 0);

    // A later built-in skin that asks for the stored menu style gets 255.
    ASSERT_EQ(call(c, dMnuStyleIdx, -1, CallKind::PropertyPut).number, 0);
    // The 255 left by the file skin is read as the menu style before the number 2 replaces it.
    EXPECT_EQ(call(c, dLoadSkin, 2).number, 0);
    EXPECT_EQ(menuStyleOf(c), 255);
    EXPECT_EQ(stored(), QStringLiteral("2"));
}

TEST_F(FormSkinTest, CloseSkinBeforeAndAfterASkin)
{
    VornForm* c = make();
    const QRect before = form->geometry();
    // Closing without a skin must do nothing, not even move or resize the form.
    EXPECT_EQ(call(c, dCloseSkin).number, 0);
    EXPECT_EQ(form->geometry(), before);
    EXPECT_EQ(call(c, dLoadSkin, 1).number, 0);
    // The handle is kept in a variable, so the attachments can still be counted after CloseSkin.
    const quint32 hWnd = c->caption().hWnd();
    const int once = engine().subclasser().attachmentCount(hWnd);
    EXPECT_GT(once, 0);
    // A second skin replaces the first: one frame, one set of attachments.
    EXPECT_EQ(call(c, dLoadSkin, 6).number, 0);
    // If the first skin were not taken off before the second goes on, the number of attachments
    // would grow with each LoadSkin.
    EXPECT_EQ(engine().subclasser().attachmentCount(hWnd), once);
    EXPECT_EQ(c->caption().frame()->host(), form.get());
    // Counting the overlays among the form's children finds one left behind by the first skin,
    // which the caption itself would no longer know.
    EXPECT_EQ(form->findChildren<FrameOverlay*>().size(), 1);
    EXPECT_EQ(call(c, dCloseSkin).number, 0);
    EXPECT_EQ(engine().subclasser().attachmentCount(hWnd), 0);
    EXPECT_EQ(call(c, dCloseSkin).number, 0);
}

// Sets the host's frame to `frame` pixels, whatever margins the window system adds.
void setFrameSize(QWidget* form, QSize frame)
{
    // The system's margins are the difference between the frame and the widget. With margins of 8
    // x 30, a frame of 300 x 200 needs a widget of 292 x 170.
    form->resize(frame - (form->frameGeometry().size() - form->size()));
}

TEST_F(FormSkinTest, RoundCornersMiniSizeAndOnTop)
{
    // A host without a system frame: the region is the Width x Height of the frame.
    QWidget bare(nullptr, Qt::FramelessWindowHint);
    bare.resize(300, 200);
    bare.show();
    auto* onBare = new VornForm(&bare);
    // The size is in twips, 15 to a pixel: 300 x 200 pixels are 4500 x 3000.
    ASSERT_EQ(onBare->hostTwips(), QSize(4500, 3000));
    onBare->doRndForm();
    // The right and lower limits are one more than the size, as a Windows region does not include
    // them. The last two numbers are the width and height of the corner's ellipse.
    EXPECT_EQ(onBare->roundRegion(), (std::array<int, 6>{0, 0, 301, 201, 3, 3}));
    // A host that keeps its frame gets its own area rounded.
    VornForm* c = make();
    setFrameSize(form.get(), {300, 200});
    ASSERT_EQ(c->hostTwips(), QSize(4500, 3000));
    EXPECT_EQ(call(c, dDoRndForm).number, 0);
    EXPECT_EQ(c->roundRegion(), (std::array<int, 6>{0, 0, 301, 201, 3, 3}));
    // Both hosts get the same checks against their own area: only the corner pixel itself is cut
    // off, and its neighbour along the edge stays.
    for (QWidget* host : {static_cast<QWidget*>(&bare), form.get()}) {
        const QRegion mask = host->mask();
        const int w = host->width(), h = host->height();
        EXPECT_EQ(mask.boundingRect(), QRect(0, 0, w, h));
        for (const QPoint& corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
            EXPECT_FALSE(mask.contains(corner)) << corner.x() << "," << corner.y();
        for (const QPoint& inside : {QPoint(1, 0), QPoint(0, 1), QPoint(w - 2, h - 1), QPoint(w / 2, h / 2)})
            EXPECT_TRUE(mask.contains(inside)) << inside.x() << "," << inside.y();
    }
    EXPECT_EQ(bare.mask().boundingRect(), QRect(0, 0, 300, 200));

    // This minimum is larger than the small size asked for below. It has to be lifted for that and
    // put back afterwards, or the form could not shrink to 207 x 60.
    form->setMinimumSize(250, 150);
    setFrameSize(form.get(), {300, 200});
    const QSize before = form->size();
    EXPECT_EQ(call(c, dMiniSize, true).number, 0);
    EXPECT_EQ(form->frameGeometry().size(), QSize(207, 60));
    EXPECT_EQ(call(c, dMiniSize, false).number, 0);
    // The size from before the call comes back, so the control has to remember it while the form
    // is small.
    EXPECT_EQ(form->size(), before);
    EXPECT_EQ(form->minimumSize(), QSize(250, 150));

    form->move(40, 50);
    const QRect geometry = form->geometry();
    EXPECT_EQ(call(c, dSetWindowOnTop, true).number, 0);
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Qt hides a window when its flags change, so the control has to show it again and keep its
    // place.
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->geometry(), geometry);
    EXPECT_EQ(call(c, dSetWindowOnTop, false).number, 0);
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(form->geometry(), geometry);

    QWidget hidden;
    auto* onHidden = new VornForm(&hidden);
    onHidden->setWindowOnTop(true);
    EXPECT_TRUE(hidden.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The other side of the same rule: a form that was hidden gets the flag but must not appear
    // because of it.
    EXPECT_FALSE(hidden.isVisible());
}

// A control of another type on the form: its Style is recorded, or refused when the
// style has no pictures.
class StandIn : public ControlBase {
public:
    // Registers a Style that can only be set, which is all the walk over the controls needs. The
    // refusing kind throws, as a control does whose style has no pictures.
    StandIn(const ClassInfo& info, QWidget* parent, bool refuses) : ControlBase(info, parent)
    {
        addMember(1, QStringLiteral("Style"), int(CallKind::PropertyPut), [this, refuses](CallKind, QVariantList& a) -> QVariant {
            if (refuses)
                throw runtimeError(326, className());
            style = a.value(0).toInt();
            return {};
        });
    }
    // -1 means that Style was never set. The test uses 9 and 11, so an untouched control is easy
    // to tell.
    int style = -1;
};

ClassInfo standInInfo(const char* name)
{
    return ClassInfo{QString::fromLatin1(name), true, QUuid::createUuid(), {}, {}, {}, {}, 0, 0};
}

TEST_F(FormSkinTest, AutoSkinControlSetsTheMenuStyleUntilTheFirstFailure)
{
    static const ClassInfo button = standInInfo("VornButton"), bar = standInInfo("VornPressBar"),
                           check = standInInfo("VornCheck"), option = standInInfo("VornOption"),
                           slider = standInInfo("VornSlider"), other = standInInfo("VornButtons");
    VornForm* c = make();
    // The button sits on a panel and not directly on the form, so the walk has to reach deeper
    // children as well.
    auto* panel = new QWidget(form.get());
    auto* b = new StandIn(button, panel, false);
    auto* p = new StandIn(bar, form.get(), false);
    auto* container = new VornContainr(form.get());
    container->initNew();
    QVariantList get;
    QVariant containerStyle;
    Failure failure;
    // The container has a style of its own, read before and after the walk to show that it is left
    // alone.
    ASSERT_TRUE(container->invoke(0x68030002, CallKind::PropertyGet, get, containerStyle, failure));
    auto* k = new StandIn(check, form.get(), false);
    auto* o = new StandIn(option, form.get(), false);
    auto* s = new StandIn(slider, form.get(), false);
    auto* x = new StandIn(other, form.get(), false);
    ASSERT_EQ(call(c, dMnuStyleIdx, 9, CallKind::PropertyPut).number, 0);
    EXPECT_EQ(call(c, dAutoSkinControl).number, 0);
    for (StandIn* skinned : {b, p, k, o, s})
        EXPECT_EQ(skinned->style, 9) << skinned->className().toStdString();
    EXPECT_EQ(x->style, -1);
    QVariant containerAfter;
    ASSERT_TRUE(container->invoke(0x68030002, CallKind::PropertyGet, get, containerAfter, failure));
    EXPECT_EQ(containerAfter, containerStyle);
    EXPECT_TRUE(prompter.records().empty());

    // A refusal ends the walk with a box of its number and description.
    new StandIn(check, form.get(), true);  // owned by the form
    // Created after the refusing control, so the walk reaches it later and its style shows whether
    // the walk went on.
    auto* after = new StandIn(option, form.get(), false);
    ASSERT_EQ(call(c, dMnuStyleIdx, 11, CallKind::PropertyPut).number, 0);
    // The refusal is not passed on to the caller: the number is 0 and only the box tells of it.
    EXPECT_EQ(call(c, dAutoSkinControl).number, 0);
    ASSERT_EQ(prompter.records().size(), 1u);
    const platform::MessageBoxSpec& box = prompter.records()[0].box;
    const VbError expected = runtimeError(326, QStringLiteral("VornCheck"));
    // Number and description follow each other without a space or any other sign between them.
    EXPECT_EQ(box.text, QStringLiteral("326") + expected.description);
    EXPECT_TRUE(box.title.isEmpty());
    EXPECT_EQ(box.buttons, platform::BoxButtons::Ok);
    // Controls set before the refusal keep the new style; nothing is taken back.
    EXPECT_EQ(b->style, 11);
    EXPECT_EQ(after->style, -1);
}

TEST_F(FormSkinTest, TrayKeepsItsRecordAndAnswersClicks)
{
    VornForm* c = make();
    // Removing an icon that was never added has to pass without an error.
    EXPECT_EQ(call(c, dUnloadTryIcon).number, 0);
    EXPECT_FALSE(c->tray().present());
    QMenu menu(form.get()), second(form.get());
    menu.addAction(QStringLiteral("显示"));
    second.addAction(QStringLiteral("退出"));
    QVariantList args{QVariant::fromValue<QObject*>(&menu), QStringLiteral("Kavrel 10")};
    EXPECT_EQ(call(c, dAddToTry, args).number, 0);
    // A reference to the control's own record, so the checks after later calls see the new values
    // without fetching it again.
    const NotifyRecord& r = c->tray().record();
    // Six fields of four bytes and a tip of 64 bytes make 24 + 64 = 88.
    EXPECT_EQ(r.cbSize, 88u);
    EXPECT_NE(r.hWnd, 0u);
    EXPECT_EQ(r.uID, 0u);
    EXPECT_EQ(r.uFlags, 4u);
    EXPECT_EQ(r.uCallbackMessage, 2025u);
    // The tip has a fixed length and is filled up with spaces: 9 characters and 55 spaces are 64.
    // The icon's own tool tip comes without them.
    EXPECT_EQ(r.szTip, QByteArray("Kavrel 10") + QByteArray(55, ' '));
    EXPECT_EQ(c->tray().icon()->toolTip(), QStringLiteral("Kavrel 10"));
    EXPECT_EQ(r.hIcon, 0u);  // the form has no icon

    // The host's icon is a handle of the engine's table; the tip is 64 bytes of CP936,
    // cut before a character that does not fit whole.
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    form->setWindowIcon(QIcon(picture));
    const QString chineseTip = QStringLiteral("a") + QString(40, QChar(0x8BD5));  // 试: two bytes each
    args = {QVariant::fromValue<QObject*>(&second), chineseTip};
    EXPECT_EQ(call(c, dAddToTry, args).number, 0);
    ASSERT_NE(r.hIcon, 0u);
    EXPECT_EQ(EngineState::instance().handles().iconOf(r.hIcon).cacheKey(), form->windowIcon().cacheKey());
    // Icons and widgets share the handle table, but a handle of one kind must not lead to the
    // other.
    EXPECT_EQ(EngineState::instance().handles().widgetOf(r.hIcon), nullptr);
    QByteArray expected("a");
    // The text is 1 + 40 * 2 = 81 bytes long. The "a" and 31 characters take 63, the next would
    // need bytes 64 and 65, so it is left out and a space fills the last byte.
    for (int i = 0; i < 31; ++i)
        expected += QByteArray("\xca\xd4");
    EXPECT_EQ(r.szTip, expected + ' ');
    EXPECT_EQ(c->tray().icon()->toolTip(), QStringLiteral("a") + QString(31, QChar(0x8BD5)));

    const QString longTip(70, QLatin1Char('a'));
    args = {QVariant::fromValue<QObject*>(&second), longTip};
    EXPECT_EQ(call(c, dAddToTry, args).number, 0);
    // A tip that is too long is cut to the full 64 bytes, with no room kept for an end mark.
    EXPECT_EQ(r.szTip, QByteArray(64, 'a'));
    c->tray().activated(QSystemTrayIcon::Context);
    // Adding again replaces the menu as well, so the click opens the second one and not the first.
    EXPECT_EQ(c->tray().openedMenu(), &second);
    second.hide();

    // A click on a host that cannot take the focus passes over; anything else too.
    form->setEnabled(false);
    c->tray().activated(QSystemTrayIcon::Trigger);
    form->setEnabled(true);
    form->hide();
    c->tray().activated(QSystemTrayIcon::Trigger);
    c->tray().activated(QSystemTrayIcon::DoubleClick);
    // Neither kind of click may bring back a form that the program has hidden.
    EXPECT_FALSE(form->isVisible());

    args = {QStringLiteral("not a menu"), QStringLiteral("tip")};
    // The first argument has to be an object that is a menu. A text is refused with 13, as a type
    // mismatch.
    EXPECT_EQ(call(c, dAddToTry, args).number, 13);
    EXPECT_EQ(call(c, dUnloadTryIcon).number, 0);
    EXPECT_FALSE(c->tray().present());
    // The record outlives the icon, but its flags are cleared.
    EXPECT_EQ(r.uFlags, 0u);
}

// The tray menu is a popup of the host form: while the form is skinned it takes the skin's
// items, and a typed access key runs its first matching item, whatever the menu's parent.
TEST_F(FormSkinTest, TrayMenuOfASkinnedFormTakesTheSkinAndItsAccessKeys)
{
    // The menu style is 7 and the skin 3, so the picture found in the menu below shows which of
    // the two numbers chose it.
    VornForm* c = make();
    ASSERT_EQ(call(c, dMnuStyleIdx, 7, CallKind::PropertyPut).number, 0);
    ASSERT_EQ(call(c, dLoadSkin, 3).number, 0);
    // One menu without a parent and one that belongs to the form: the skin must not depend on who
    // owns the menu.
    QMenu unparented, child(form.get());
    for (QMenu* menu : {&unparented, &child}) {
        SCOPED_TRACE(menu == &child ? "the form's child" : "no parent");
        QStringList ran;
        // The first two items share the access key A, so the key press below has two candidates
        // and must run only the first.
        for (const QString& text : {QStringLiteral("显示(&A)"), QStringLiteral("&Another"), QStringLiteral("退出(&X)")})
            QObject::connect(menu->addAction(text), &QAction::triggered, [&ran, text] { ran << text; });
        QVariantList args{QVariant::fromValue<QObject*>(menu), QStringLiteral("tip")};
        ASSERT_EQ(call(c, dAddToTry, args).number, 0);
        c->tray().activated(QSystemTrayIcon::Context);
        // Checked with ASSERT, because the rendering and the key press below make no sense without
        // the open menu.
        ASSERT_EQ(QApplication::activePopupWidget(), menu);
        QImage shot(menu->size(), QImage::Format_RGB32);
        menu->render(&shot);
        // The pixel one step inside the first item is compared with the same pixel of the item
        // picture. It lies in the corner, away from the item's text.
        const QRect first = menu->actionGeometry(menu->actions().at(0));
        EXPECT_EQ(shot.pixel(first.left() + 1, first.top() + 1),
                  loadBitmap(7).convertToFormat(QImage::Format_RGB32).pixel(1, 1));
        // Sent to the menu's window and not to the widget, so the key takes the way through Qt
        // that a typed one does.
        QTest::keyClick(menu->windowHandle(), Qt::Key_A);
        EXPECT_EQ(ran, QStringList{QStringLiteral("显示(&A)")});
        EXPECT_FALSE(menu->isVisible());
        // The skin's style is only lent to the menu while it is open. A menu that kept it would
        // still be drawn with the skin elsewhere.
        EXPECT_EQ(menu->style(), QApplication::style()) << "given back after the loop";
    }
    EXPECT_EQ(call(c, dUnloadTryIcon).number, 0);
}

} // namespace
