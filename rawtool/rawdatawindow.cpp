/*
 * Drives the window from choosing a file to storing its records. Opening a file puts the offered
 * stride in the field; each change of that field decodes the whole image again and refills the
 * sample list, whose choice fills the stage grid and the h-p curve, and a stage in turn fills the
 * readings and the t90 curve. All of these views read the one run held by the session, and list
 * and grid positions serve as indexes into it, so they must be refilled after every successful
 * decode.
 */
#include "rawtool/rawdatawindow.h"

#include "platform/desktopinput.h"
#include "platform/entryfocus.h"
#include "platform/fixeddialogframe.h"
#include "platform/installation.h"
#include "platform/openingplace.h"
#include "platform/prompter.h"
#include "platform/regularfile.h"
#include "records/stagetexts.h"
#include "records/viewwidgets.h"
#include "rawtool/rondixviews.h"
#include "rawtool/runstore.h"
#include "skin/vornformapi.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPluginLoader>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>

#include <cstdio>

namespace rawtool {

using namespace records;

namespace {

// Shared by the field's length limit and the upward spin step. The largest value, 999999999999,
// fits easily in 64 bits, and fieldValue relies on that.
constexpr int kFieldDigits = 12;

// The field's value: its leading digits (0 for none).
std::int64_t fieldValue(const QString& text)
{
    // Each digit shifts the value one decimal place: "120" goes through 1 and 12 to 120, and "12a"
    // stops at 12. An empty text gives 0, which strideChanged ignores.
    std::int64_t value = 0;
    for (QChar ch : text) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            break;
        value = value * 10 + (ch.unicode() - '0');  // at most 12 digits: no overflow
    }
    return value;
}

// A Qt message handler is a plain function and can capture nothing, so the handler to forward to
// is kept at file scope.
QtMessageHandler handlerBeforeLoad = nullptr;

// Qt's own warning about a plugin file it cannot load is left out: the window's one line
// names the file and the reason. Every other message goes on as before.
void withoutPluginLoaderWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && context.category && qstrcmp(context.category, "qt.core.plugin.loader") == 0)
        return;
    handlerBeforeLoad(type, context, message);
}

// Keeps the window on top through the skin library's form-skin control. The control
// stays hidden and goes with the window; the window keeps its own frame and menus. A
// library that is missing, empty, of another kind or refuses costs one line on standard
// error, naming the file and the reason, and nothing more.
void keepOnTopThroughSkinLibrary(QWidget* window, const QString& module)
{
    if (module.isEmpty())
        return;
    const QUuid formSkin(QStringLiteral("{6D83B6BC-5F2F-4AE0-94BF-0119A171E67C}"));
    const QUuid formSkinIid(QStringLiteral("{80BE330C-0BBF-4A1D-BAC7-5111FF3B627B}"));
    constexpr qint32 setWindowOnTop = 0x60030011;
    const QString shown = QDir::toNativeSeparators(module);
    // Reports one failure on a single line: line breaks in the reason become blanks, and the path
    // is put in front only when the reason does not already contain it.
    auto complain = [&](QString why) {
        why.replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (!why.contains(shown))
            why = shown + QStringLiteral(": ") + why;
        std::fprintf(stderr, "rondix: the window is not kept on top: %s\n", qPrintable(why));
    };
    // Something that is no file under the library's name is named so (the loader would
    // take it for no file at all).
    QString notRegular;
    if (platform::regularFileAt(module, notRegular) == platform::FileAt::Refused)
        return complain(notRegular);
    const QFileInfo file(module);
    if (file.isFile() && file.size() == 0)
        return complain(QStringLiteral("the file is empty"));
    // The loader is never unloaded: the control lives as long as the window.
    QPluginLoader loader(module);
    // The filter is in place only while the plugin loads. The former handler goes back before the
    // result is looked at, so no return path can leave the filter installed.
    handlerBeforeLoad = qInstallMessageHandler(withoutPluginLoaderWarnings);
    QObject* root = loader.instance();
    qInstallMessageHandler(handlerBeforeLoad);
    if (!root)
        return complain(loader.errorString());
    auto* library = qobject_cast<vornform::Library*>(root);
    if (!library) {
        // The class name is copied before unloading, because the object and its meta-object belong
        // to the plugin and are gone afterwards.
        const QString kind = QString::fromLatin1(root->metaObject()->className());
        loader.unload();
        return complain(QStringLiteral("a Qt plugin of another kind (%1), not the skin library").arg(kind));
    }
    vornform::Control* control = nullptr;
    // Success needs both the status and a control. The status is printed as eight hexadecimal
    // digits through an unsigned cast, so -1 reads ffffffff rather than a signed number.
    if (const qint32 hr = library->create(formSkin, formSkinIid, window, &control); hr != vornform::kOk || !control)
        return complain(QStringLiteral("the form-skin control could not be created (%1)").arg(quint32(hr), 8, 16, QLatin1Char('0')));
    vornform::Failure failure;
    // A control that refuses its properties is of no use, so its widget is deleted now instead of
    // staying until the window closes. A refusal of the later call is only reported.
    if (!control->readProperties({{QStringLiteral("_extentx"), 847}, {QStringLiteral("_extenty"), 847}}, failure)) {
        delete control->widget();
        return complain(failure.description);
    }
    QVariantList args{true};
    QVariant result;
    if (!control->invoke(setWindowOnTop, vornform::CallKind::Method, args, result, failure))
        complain(QStringLiteral("%1 %2").arg(failure.number).arg(failure.description));
}

} // namespace

void installFontSubstitutes()
{
    // Qt tries these families in the order given when the view face is not installed.
    QFont::insertSubstitutions(QString::fromUtf8(kViewFace), {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
}

bool checkInstallationAtStart(platform::Prompter& prompter)
{
    // A settings.ini that is missing, or that cannot be read or parsed, is told.
    const platform::SettingsFile settings = platform::readSettingsFile(platform::settingsPath());
    // Anything but a successful read shows the problem and returns false; what follows from that
    // is left to the caller.
    if (settings.at == platform::SettingsAt::Read)
        return true;
    prompter.exclamation(QStringLiteral("Rondix"), platform::settingsFrom(settings).problem);
    return false;
}

RawDataWindow::RawDataWindow(platform::Prompter& prompter, Clock clock, QWidget* parent, const QString& skinModule)
    : QMainWindow(parent), prompter_(prompter), clock_(std::move(clock))
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Rondix"));
    // CustomizeWindowHint switches off the default decorations, so just the title and the close
    // button are asked for, with no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    keepOnTopThroughSkinLibrary(this, skinModule);

    open_ = menuBar()->addAction(QStringLiteral("打开采集器数据文件(&O)"));
    save_ = menuBar()->addAction(QStringLiteral("存入数据库(&S)"));
    exit_ = menuBar()->addAction(QStringLiteral("退出(&X)"));
    save_->setEnabled(false);
    connect(open_, &QAction::triggered, this, &RawDataWindow::openClicked);
    connect(save_, &QAction::triggered, this, &RawDataWindow::saveClicked);
    connect(exit_, &QAction::triggered, this, &QWidget::close);

    auto* status = new QLabel(QStringLiteral("提示：通道特征，C代表常规试验，H代表黄土单线试验，U代表黄土双线水上，D代表黄土双线水下，T代表t90，P代表判稳"));
    statusBar()->addWidget(status, 1);
    statusBar()->setSizeGripEnabled(false);

    auto* form = new QWidget(this);
    setCentralWidget(form);

    auto* lengthLabel = new QLabel(QStringLiteral("通道数据长度"), form);
    lengthLabel->setFont(viewFont(14.25, true));
    lengthLabel->move(px(120), px(120));
    lengthLabel->adjustSize();

    strideField_ = new QLineEdit(form);
    strideField_->setObjectName(QStringLiteral("Text_DataLong"));
    strideField_->setGeometry(twipsRect(2040, 60, 1695, 405));
    strideField_->setFont(viewFont(14.25, false));
    strideField_->setAlignment(Qt::AlignCenter);
    strideField_->setMaxLength(kFieldDigits);
    // The pattern also accepts an empty field, so the operator can clear it before typing. A
    // validator does not check text set by code, which is why the other methods write only plain
    // numbers here.
    strideField_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), strideField_));
    platform::selectWholeTextOnFocus(*strideField_);
    connect(strideField_, &QLineEdit::textChanged, this, &RawDataWindow::strideChanged);

    strideSpin_ = new QScrollBar(Qt::Vertical, form);
    strideSpin_->setObjectName(QStringLiteral("Scroll_DataLong"));
    strideSpin_->setGeometry(twipsRect(3720, 60, 255, 375));
    // The bar rests at 0 and serves as a pair of buttons: a step moves it to -1 or 1, and
    // spinChanged puts it back. Range and value are set before the signal is connected, so this
    // setup triggers no step.
    strideSpin_->setRange(-1, 1);
    strideSpin_->setValue(0);
    strideSpin_->setSingleStep(1);
    strideSpin_->setPageStep(1);
    connect(strideSpin_, &QScrollBar::valueChanged, this, &RawDataWindow::spinChanged);
    platform::spinButtonOf(*strideField_, *strideSpin_);

    makeViewLabel(form, QStringLiteral("工程名称"), twipsRect(120, 600, 3720, 315), 15.75, true, false);
    projectName_ = makeViewLabel(form, QString(), twipsRect(120, 960, 3720, 675), 15.75, true, true);
    projectName_->setObjectName(QStringLiteral("Label_GCMC"));
    makeViewLabel(form, QStringLiteral("工程编号"), twipsRect(120, 1680, 3720, 315), 15.75, true, false);
    projectNumber_ = makeViewLabel(form, QString(), twipsRect(120, 2040, 3720, 315), 15.75, true, false);
    projectNumber_->setObjectName(QStringLiteral("Label_GCBH"));
    makeViewLabel(form, QStringLiteral("通道号：土样编号"), twipsRect(120, 2400, 3735, 315), 15.75, true, false);

    sampleCombo_ = new QComboBox(form);
    sampleCombo_->setObjectName(QStringLiteral("Combo_TYBH"));
    sampleCombo_->setGeometry(twipsRect(120, 2760, 3735, 360));
    sampleCombo_->setFont(viewFont(12, false));
    // activated comes only from the operator's choice, not from setCurrentIndex, so code that
    // selects a sample must call ShowSampleStages itself.
    connect(sampleCombo_, &QComboBox::activated, this, [this](int a) { ShowSampleStages(a, false); });

    hpBox_ = makePictureBox(form, twipsRect(4080, 0, 3975, 3135), hpPicture_);
    hpBox_->setObjectName(QStringLiteral("Picture_GJ"));
    t90Box_ = makePictureBox(form, twipsRect(8040, 0, 4155, 3135), t90Picture_);
    t90Box_->setObjectName(QStringLiteral("Picture_t90"));

    stageGrid_ = makeGrid(form, kStageGridRows, kStageGridColumns, twipsRect(120, 3240, 7875, 6975));
    stageGrid_->setObjectName(QStringLiteral("Grid_Step"));
    stageGrid_->setSelectionBehavior(QAbstractItemView::SelectItems);
    stageGrid_->setStyleSheet(QStringLiteral("QTableWidget { selection-background-color: rgb(255, 255, 128); "
                                             "selection-color: rgb(81, 119, 219); }"));
    // Grid row 0 holds the headings, so row 1 is stage 0. A click on the headings passes -1, which
    // ShowStageReadings takes as no stage.
    connect(stageGrid_, &QTableWidget::cellClicked, this, [this](int row, int) { ShowStageReadings(row - 1, false); });
    readingGrid_ = makeGrid(form, kReadingGridRows, kReadingGridColumns, twipsRect(8040, 3240, 4095, 6975));
    readingGrid_->setObjectName(QStringLiteral("Grid_Data"));
    readingGrid_->setSelectionMode(QAbstractItemView::NoSelection);

    platform::makeFixedDialogFrame(*this, QSize(px(12240), px(10590)));
    platform::placeOnOpening(*this, platform::OpeningPlace::OnScreen);
    setDecodedState(false);
    // The call above disables this grid along with the other controls, so enabling it must come
    // after. The two calls below then lay out columns and headings without any records.
    stageGrid_->setEnabled(true);
    ShowSampleStages(0, true);
    ShowStageReadings(0, true);
}

void RawDataWindow::setDecodedState(bool decoded)
{
    // Saving needs more than the decoded state: a run without channels leaves the stride open to
    // change but has nothing to store.
    save_->setEnabled(decoded && session_.run() && !session_.run()->channels.empty());
    strideField_->setEnabled(decoded);
    strideSpin_->setEnabled(decoded);
    sampleCombo_->setEnabled(decoded);
    stageGrid_->setEnabled(decoded);
}

// True means that a file was accepted, even if its channels then fail to decode; a cancelled
// dialog and a refused file both give false.
bool RawDataWindow::OpenRawFile()
{
    platform::FileDialogSpec dialog;
    dialog.title = QStringLiteral("打开");
    dialog.filter = QStringLiteral("*.cjq(采集器原始数据) (*.cjq)");
    const std::optional<QString> path = prompter_.openFile(dialog);
    if (!path)
        return false;
    const QString error = session_.open(*path);
    if (!error.isEmpty()) {
        prompter_.message({QStringLiteral("提示"), QStringLiteral("文件打开错误!\r\n") + error, platform::BoxIcon::Critical,
                           platform::BoxButtons::Ok, -1});
        return false;
    }
    platform::forgetChoices(*centralWidget());  // every control shows the new file
    const QString offered = QString::number(session_.offeredStride());
    // setText signals only a real change. When the new file offers the stride already shown, say
    // 120 after 120, no signal would come and the new file would stay undecoded, hence the direct
    // call.
    if (strideField_->text() != offered)
        strideField_->setText(offered);  // its change decodes
    else
        strideChanged();
    return true;
}

void RawDataWindow::openClicked()
{
    if (OpenRawFile())
        return;
    // Reached after a cancelled dialog as well as a refused file: the controls are disabled and
    // the sample list is emptied, while the grids and pictures keep their contents.
    statusBar()->clearMessage();
    setDecodedState(false);
    sampleCombo_->clear();
}

void RawDataWindow::strideChanged()
{
    const std::int64_t stride = fieldValue(strideField_->text());
    // A cleared field or a zero leaves the display as it was; a decode starts only with a positive
    // stride and a file held.
    if (stride <= 0 || !session_.hasFile())
        return;
    // Why the channels did not decode goes to the hint pane, never into a box: the
    // operator is typing a stride.
    if (!session_.decode(stride, clock_().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))))
        statusBar()->showMessage(QStringLiteral("通道数据长度%1无法解码").arg(stride));
    else if (!session_.run()->complete())
        statusBar()->showMessage(session_.run()->failure);
    else
        statusBar()->clearMessage();
    // This also runs after a failed decode, so the stride field stays open for another try.
    setDecodedState(true);
    FillSampleCombo();
}

void RawDataWindow::spinChanged(int value)
{
    if (value == 0)
        return;
    // From 120 a step gives 119 or 121. At 0 a downward step changes nothing, and at 999999999999
    // an upward one is dropped because the result would have 13 digits. Setting the text decodes
    // at once, through strideChanged.
    const std::int64_t current = fieldValue(strideField_->text());
    if (value < 0 && current > 0)
        strideField_->setText(QString::number(current - 1));
    else if (value > 0 && QString::number(current + 1).size() <= kFieldDigits)
        strideField_->setText(QString::number(current + 1));
    // Going back to 0 calls this method again, which ends at the first test. Without the reset, a
    // second step in the same direction would not change the bar's value and so would send no
    // signal.
    strideSpin_->setValue(0);
}

void RawDataWindow::FillSampleCombo()
{
    sampleCombo_->clear();
    platform::forgetChoices(*sampleCombo_);  // the samples of another decoding
    if (!session_.run())
        return;
    // Items are added in channel order, so the list index is the channel index that selectedSample
    // and ShowSampleStages use.
    for (const records::ChannelRecords& channel : session_.run()->channels)
        sampleCombo_->addItem(sampleItem(channel.sample));
    if (sampleCombo_->count() > 0) {
        sampleCombo_->setCurrentIndex(0);
        ShowSampleStages(0, false);
    }
}

// The pointer refers into the session's run and must not be kept beyond the next successful
// decode, which replaces that run. An empty list has index -1 and gives null.
const records::ChannelRecords* RawDataWindow::selectedSample() const
{
    const int a = sampleCombo_->currentIndex();
    if (!session_.run() || a < 0 || a >= static_cast<int>(session_.run()->channels.size()))
        return nullptr;
    return &session_.run()->channels[static_cast<std::size_t>(a)];
}

// Shows channel `a`, or just the empty layout. The list's current index must already be `a`,
// because ShowStageReadings takes its channel from the list and not from this argument;
// FillSampleCombo therefore sets the index first.
void RawDataWindow::ShowSampleStages(int a, bool layoutOnly)
{
    stageGrid_->setUpdatesEnabled(false);
    clearGrid(*stageGrid_);
    for (int c = 0; c < kStageGridColumns - 1; ++c)
        stageGrid_->setColumnWidth(c, px(1200));
    // The grid is 7875 wide; less 6000 for the columns before and another 280, the last one gets
    // 1595.
    stageGrid_->setColumnWidth(kStageGridColumns - 1, px(7875 - 6000 - 280));
    setRow(*stageGrid_, 0, stageHeadings());
    stageGrid_->setCurrentCell(1, 1);
    stageGrid_->setRangeSelected(QTableWidgetSelectionRange(1, 1, 1, kStageGridColumns - 1), true);

    const records::ChannelRecords* channel = nullptr;
    if (!layoutOnly && session_.run() && a >= 0 && a < static_cast<int>(session_.run()->channels.size()))
        channel = &session_.run()->channels[static_cast<std::size_t>(a)];
    if (channel) {
        projectName_->setText(channel->project.GCMC);
        projectNumber_->setText(channel->project.GCBH);
        setWindowTitle(windowCaption(channel->project));
        // Step 0 goes to row 1, below the headings.
        for (std::size_t s = 0; s < channel->steps.size(); ++s)
            setRow(*stageGrid_, static_cast<int>(s) + 1, stageRow(channel->steps[s], static_cast<int>(s)));
        // Stage 0 is marked from column 1 to the last, matching the readings loaded for it just
        // below.
        stageGrid_->clearSelection();
        stageGrid_->setCurrentCell(1, 1);
        stageGrid_->setRangeSelected(QTableWidgetSelectionRange(1, 1, 1, kStageGridColumns - 1), true);
        ShowStageReadings(0, false);
        records::DrawHPCurve(hpPicture_, {hpCurve(*channel)}, QStringLiteral("P(kPa)"), QStringLiteral("H(mm)"),
                             QStringLiteral("h-p曲线"), records::PlotRules::rondix());
        showPicture(hpPicture_, *hpBox_);
    }
    stageGrid_->setUpdatesEnabled(true);
}

// Lists the readings of stage `s`, counted from 0, and draws its t90 curve. With a sample
// selected, a stage out of range leaves only the headings and clears the picture; with layoutOnly
// or no sample, the picture is not touched.
void RawDataWindow::ShowStageReadings(int s, bool layoutOnly)
{
    readingGrid_->setUpdatesEnabled(false);
    clearGrid(*readingGrid_);
    readingGrid_->setColumnWidth(0, px(1200));
    readingGrid_->setColumnWidth(1, px(1200));
    fillLastColumn(*readingGrid_);
    setRow(*readingGrid_, 0, readingHeadings());
    const records::ChannelRecords* channel = layoutOnly ? nullptr : selectedSample();
    if (channel) {
        const bool stageExists = s >= 0 && s < static_cast<int>(channel->steps.size());
        if (stageExists) {
            const records::StepRecord& step = channel->steps[static_cast<std::size_t>(s)];
            for (std::size_t r = 0; r < step.readings.size(); ++r)
                setRow(*readingGrid_, static_cast<int>(r) + 1, readingRow(step.readings[r]));
        }
        // The range test must come first, since it guards the index into the steps. A stage of
        // another kind clears the picture, so the curve of the stage shown before does not remain.
        if (stageExists && isT90Stage(channel->steps[static_cast<std::size_t>(s)].TZ)) {
            records::DrawT90Curve(t90Picture_, {t90Curve(*channel, s)}, QStringLiteral("t(min)"), QStringLiteral("H(mm)"),
                                  QStringLiteral("t90曲线"), records::PlotRules::rondix());
            showPicture(t90Picture_, *t90Box_);
        } else {
            clearPicture(t90Picture_, *t90Box_);
        }
    }
    readingGrid_->setUpdatesEnabled(true);
}

void RawDataWindow::saveClicked()
{
    // Without a decoded run there is nothing to store. Of the outcomes, only Stored and Failed are
    // told here; any other ends without a box from this method.
    if (!session_.run())
        return;
    const StoreOutcome outcome = SaveDecodedRun(*session_.run(), prompter_);
    if (outcome == StoreOutcome::Stored)
        prompter_.information(QStringLiteral("提示"), QStringLiteral("数据保存成功!"));
    else if (outcome == StoreOutcome::Failed)
        prompter_.critical(QStringLiteral("提示"), QStringLiteral("数据保存失败!"));
}

} // namespace rawtool
