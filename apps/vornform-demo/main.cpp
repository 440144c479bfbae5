// A development host of the VornForm library: loads VornForm.so from its own folder as
// any host does. Its main window has menus and a panel that calls every member of the
// form-skin control; tabs list the class table, show the artwork of every skin, a form
// with one skinned button per look, a form with the check box, option buttons, press bar
// and containers, and a form with two sliders and a balloon tool tip. Not one of the
// installation's programs.
#include "skin/vornformapi.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <functional>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPluginLoader>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

// The button's dispatch ids that the demo form puts.
constexpr qint32 kButtonType = 0x68030016;
constexpr qint32 kStyle = 0x68030001;
constexpr qint32 kCaption = 0x68030000;

// Shows the last event a control raised (its arguments arrive by reference).
class EventLog : public QObject {
    Q_OBJECT
public:
    // The label is borrowed and stays with its tab. The log itself belongs to parent, which
    // buttonTab sets to the button's widget, so both go together.
    EventLog(QLabel* label, QString name, QObject* parent) : QObject(parent), label_(label), name_(std::move(name)) {}

public slots:
    // The connection is made by signature text at run time, so the parameter list here must keep
    // matching the text in the SLOT() of buttonTab; a mismatch shows up as a warning when the
    // program runs, not as a compile error.
    void onEvent(qint32 dispid, QVariantList& args)
    {
        // The dispatch id is the index: the empty first entry stands for id 0, so that id 1 finds
        // Click and id 9 finds MouseOut.
        static const char* names[] = {"", "Click", "MouseDown", "MouseMove", "MouseUp", "KeyPress",
                                      "KeyDown", "KeyUp", "MouseOver", "MouseOut"};
        if (dispid == 3)
            return;  // moves would flood the line
        QStringList values;
        for (const QVariant& v : args)
            values << v.toString();
        // An id outside 1 to 9 gives "?" instead of an index past the table. The three texts go
        // into one arg() call, so a percent sign in a name or value is not taken for a
        // placeholder. Id 1 without arguments from the Mac look reads "Mac: Click()".
        label_->setText(QStringLiteral("%1: %2(%3)")
                            .arg(name_, QString::fromLatin1(dispid >= 1 && dispid <= 9 ? names[dispid] : "?"),
                                 values.join(QStringLiteral(", "))));
    }

private:
    QLabel* label_;
    QString name_;
};

// Puts one property through the general invoke call, with the new value as the single argument.
// The result tells success, but the failure's number and text end here; a caller that needs them
// has to call invoke itself, as formSkinTab does.
bool put(vornform::Control& control, qint32 dispid, const QVariant& value)
{
    QVariantList args{value};
    QVariant result;
    vornform::Failure failure;
    return control.invoke(dispid, vornform::CallKind::PropertyPut, args, result, failure);
}

// One button per look; the skin chooser sets every button's Style, as the form-skin
// control's AutoSkinControl does on a host form.
QWidget* buttonTab(vornform::Library& lib)
{
    // The position is the look's ButtonType less one: type 1 takes the first name, type 15 the
    // last. The loop below runs to 15, so list and loop have to change together.
    static const char* looks[] = {"VornButton", "Windows 32-bit", "Windows XP", "Mac", "Java metal",
                                  "Netscape 6", "Simple Flat", "Flat Highlight", "office XP", "MacOS-X",
                                  "TRANSPARENT", "3D Hover", "Oval Flat", "KDE 2", "Windows XP Press"};
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* chooser = new QComboBox(tab);
    // The items are added in number order, so the index that activated() delivers is the Style
    // value itself.
    for (int s = 0; s < 24; ++s)
        chooser->addItem(QStringLiteral("Style %1").arg(s));
    // This preselects an entry without putting a Style: activated() is emitted when the user
    // chooses, not when the index is set from code.
    chooser->setCurrentIndex(1);
    layout->addWidget(chooser);
    auto* form = new QWidget(tab);
    form->setMinimumSize(560, 250);
    layout->addWidget(form, 1);
    auto* status = new QLabel(QStringLiteral("Events appear here."), tab);
    layout->addWidget(status);
    const QList<vornform::ClassEntry> classes = lib.classes();
    QList<vornform::Control*> buttons;
    for (const vornform::ClassEntry& c : classes) {
        if (c.name != QStringLiteral("VornButton") || !c.creatable)
            continue;
        // The looks count from 1 because the number is put as the ButtonType; the array of names
        // and the grid position use look - 1.
        for (int look = 1; look <= 15; ++look) {
            vornform::Control* control = nullptr;
            // A failed creation ends the row of looks but not the tab: the buttons made so far
            // stay in the list and follow the chooser.
            if (lib.create(c.clsid, c.iid, form, &control) != vornform::kOk)
                break;
            QWidget* w = control->widget();
            // Four buttons to a row, 135 apart across and 50 down. Look 6 has index 5, so column 1
            // and row 1, which puts it at x 145, y 60.
            w->setGeometry(10 + ((look - 1) % 4) * 135, 10 + ((look - 1) / 4) * 50, 125, 32);
            control->initNew();
            put(*control, kButtonType, look);
            put(*control, kCaption, QStringLiteral("&%1").arg(QString::fromLatin1(looks[look - 1])));
            // The button's widget is the log's parent, so the log needs no other owner and its
            // connection ends with the button.
            auto* log = new EventLog(status, QString::fromLatin1(looks[look - 1]), w);
            // The text form of connect finds the signal by name in the widget's meta-object, so
            // the demo needs no header of the concrete control class that declares it.
            QObject::connect(w, SIGNAL(eventRaised(qint32, QVariantList&)), log, SLOT(onEvent(qint32, QVariantList&)));
            buttons << control;
        }
    }
    // The lambda keeps its own copy of the list, because the local one is gone once this function
    // returns. With tab as context the connection ends when the tab is destroyed.
    QObject::connect(chooser, &QComboBox::activated, tab, [buttons, status](int style) {
        for (vornform::Control* b : buttons)
            put(*b, kStyle, style);
        status->setText(QStringLiteral("Style %1").arg(style));
    });
    return tab;
}

// Fills the table once from the library's class list; nothing refreshes it later. The table has no
// parent here and gets one when main adds it as a tab.
QWidget* classTab(vornform::Library& lib)
{
    const QList<vornform::ClassEntry> classes = lib.classes();
    auto* table = new QTableWidget(int(classes.size()), 7);
    table->setHorizontalHeaderLabels({QStringLiteral("Class"), QStringLiteral("ProgID"), QStringLiteral("CLSID"),
                                      QStringLiteral("Default interface"), QStringLiteral("MiscStatus"),
                                      QStringLiteral("Toolbox"), QStringLiteral("Creatable")});
    for (int r = 0; r < classes.size(); ++r) {
        const vornform::ClassEntry& c = classes[r];
        // The order of the cells has to follow the seven header labels. MiscStatus is filled in
        // for controls alone, in hexadecimal, so 400 shows as 0x190; a toolbox bitmap of 0 leaves
        // its cell blank.
        const QStringList cells = {c.name, c.progId, c.clsid.toString(QUuid::WithBraces).toUpper(),
                                   c.iid.toString(QUuid::WithBraces).toUpper(),
                                   c.isControl ? QStringLiteral("0x%1").arg(c.miscStatus, 0, 16) : QString(),
                                   c.toolboxBitmap ? QString::number(c.toolboxBitmap) : QString(),
                                   c.creatable ? QStringLiteral("yes") : QStringLiteral("no")};
        for (int k = 0; k < cells.size(); ++k)
            table->setItem(r, k, new QTableWidgetItem(cells[k]));
    }
    // The widths are measured from the cells' contents, so this has to come after the table is
    // filled.
    table->resizeColumnsToContents();
    table->verticalHeader()->hide();
    return table;
}

// Shows the last event of a control whose events have the standard dispatch ids
// (the check box and option button); MouseOut is 1.
class StandardEventLog : public QObject {
    Q_OBJECT
public:
    StandardEventLog(QLabel* label, QString name, QObject* parent) : QObject(parent), label_(label), name_(std::move(name)) {}

public slots:
    // This has the same signature as EventLog's slot and is connected by text in the same way; it
    // differs in how the id is turned into a name, because these ids are negative and cannot index
    // an array.
    void onEvent(qint32 dispid, QVariantList& args)
    {
        QString event;
        switch (dispid) {
        case -600: event = QStringLiteral("Click"); break;
        case -602: event = QStringLiteral("KeyDown"); break;
        case -603: event = QStringLiteral("KeyPress"); break;
        case -604: event = QStringLiteral("KeyUp"); break;
        case -605: event = QStringLiteral("MouseDown"); break;
        // Returning here, before the label is touched, leaves the last click or key event readable
        // while the pointer moves on.
        case -606: return;  // moves would flood the line
        case -607: event = QStringLiteral("MouseUp"); break;
        case 1: event = QStringLiteral("MouseOut"); break;
        default: event = QStringLiteral("?"); break;
        }
        QStringList values;
        for (const QVariant& v : args)
            values << v.toString();
        label_->setText(QStringLiteral("%1: %2(%3)").arg(name_, event, values.join(QStringLiteral(", "))));
    }

private:
    QLabel* label_;
    QString name_;
};

// Finds a class by name, creates it on parent and brings it to a usable state. The result is null
// when the name is not listed, when no entry of that name is creatable, or when creation fails, so
// callers have to test it before they use it.
vornform::Control* createOn(vornform::Library& lib, const QString& name, QWidget* parent, QRect place)
{
    for (const vornform::ClassEntry& c : lib.classes()) {
        if (c.name != name || !c.creatable)
            continue;
        vornform::Control* control = nullptr;
        if (lib.create(c.clsid, c.iid, parent, &control) != vornform::kOk)
            return nullptr;
        // The class name serves as the object name, so two controls of one class on a form share
        // it; a lookup by object name does not tell them apart.
        control->widget()->setObjectName(name);
        control->widget()->setGeometry(place);
        control->initNew();
        // Qt does not show a child that is added to an already visible parent, so the explicit
        // call lets this function work before and after the window appears.
        control->widget()->show();
        return control;
    }
    return nullptr;
}

// The check box, option buttons in two containers of one form, and the press bar; the
// skin chooser sets Style of all but the containers, as AutoSkinControl does.
QWidget* controlsTab(vornform::Library& lib)
{
    // Dispatch ids count per class: 0x68030000 is the Style of a check box or option button but
    // the theme of a container, while the press bar has its Style at 0x68030007. An id must
    // therefore go to a control of its own class.
    constexpr qint32 kPressValue = 0x6803000b, kPressStyle = 0x68030007, kCellStyle = 0x68030000;
    constexpr qint32 kCellCaption = -518, kTheme = 0x68030000, kBoxCaption = 0x68030005;
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* controls = new QHBoxLayout;
    auto* chooser = new QComboBox(tab);
    for (int s = 0; s < 24; ++s)
        chooser->addItem(QStringLiteral("Style %1").arg(s));
    auto* value = new QSpinBox(tab);
    value->setRange(0, 150);
    value->setPrefix(QStringLiteral("Value "));
    controls->addWidget(chooser);
    controls->addWidget(value);
    controls->addStretch(1);
    layout->addLayout(controls);
    auto* form = new QWidget(tab);
    form->setMinimumSize(560, 300);
    layout->addWidget(form, 1);
    auto* status = new QLabel(QStringLiteral("Events appear here."), tab);
    layout->addWidget(status);

    QList<vornform::Control*> cells;
    // Makes one check box or option button, captions it and connects its events. The captures are
    // references to locals, which holds because the lambda is called only while controlsTab runs.
    auto cell = [&](const QString& cls, QWidget* parent, QRect place, const QString& caption) {
        vornform::Control* c = createOn(lib, cls, parent, place);
        // A control that could not be made is left out, so the list has no null entries and the
        // chooser's loop needs no test.
        if (!c)
            return;
        put(*c, kCellCaption, caption);
        auto* log = new StandardEventLog(status, caption, c->widget());
        QObject::connect(c->widget(), SIGNAL(eventRaised(qint32, QVariantList&)), log, SLOT(onEvent(qint32, QVariantList&)));
        cells << c;
    };
    // The containers come before the option buttons because their widgets are the parents of those
    // buttons.
    vornform::Control* first = createOn(lib, QStringLiteral("VornContainr"), form, QRect(10, 10, 200, 128));
    vornform::Control* second = createOn(lib, QStringLiteral("VornContainr"), form, QRect(230, 10, 200, 128));
    // With either container missing, the controls meant for both are skipped; the check box and
    // the bar below still get their place on the form.
    if (first && second) {
        put(*first, kTheme, 6);
        put(*first, kBoxCaption, QStringLiteral("选项组一"));
        put(*second, kBoxCaption, QStringLiteral("选项组二"));
        // Places are relative to the container, which is why both containers can use the same
        // rectangle: x 12 in the second one, itself at 230, is x 242 on the form.
        cell(QStringLiteral("VornOption"), first->widget(), QRect(12, 40, 170, 16), QStringLiteral("选项 A"));
        cell(QStringLiteral("VornOption"), first->widget(), QRect(12, 70, 170, 16), QStringLiteral("选项 B"));
        cell(QStringLiteral("VornOption"), second->widget(), QRect(12, 40, 170, 16), QStringLiteral("选项 C"));
        cell(QStringLiteral("VornCheck"), second->widget(), QRect(12, 80, 170, 13), QStringLiteral("复选框"));
    }
    cell(QStringLiteral("VornCheck"), form, QRect(10, 160, 200, 13), QStringLiteral("三态复选框"));
    vornform::Control* bar = createOn(lib, QStringLiteral("VornPressBar"), form, QRect(10, 200, 420, 25));
    // The bar pointer may be null and is tested at each change. valueChanged reports changes
    // alone, so the spin box's starting 0 is not put to the bar.
    QObject::connect(value, &QSpinBox::valueChanged, tab, [bar](int v) {
        if (bar)
            put(*bar, kPressValue, v);
    });
    // The list is copied at this point, so a cell created further down would not follow the
    // chooser; new cells belong above this connection.
    QObject::connect(chooser, &QComboBox::activated, tab, [cells, bar, status](int style) {
        for (vornform::Control* c : cells)
            put(*c, kCellStyle, style);
        // The bar is kept out of the list of cells because its Style has another dispatch id.
        if (bar)
            put(*bar, kPressStyle, style);
        status->setText(QStringLiteral("Style %1").arg(style));
    });
    return tab;
}

// Runs a function for every property change a control reports.
class ChangeRelay : public QObject {
    Q_OBJECT
public:
    // The text form of connect needs a named slot and cannot take a lambda. This object supplies
    // the slot and carries the function to run.
    ChangeRelay(std::function<void()> onChange, QObject* parent) : QObject(parent), onChange_(std::move(onChange)) {}

public slots:
    // The name of the changed property is dropped, so the function runs for whichever property
    // changed and has to read what it needs itself.
    void changed(const QString&) { onChange_(); }

private:
    std::function<void()> onChange_;
};

// Calls ShowTip from the target's mouse moves, as a host does.
class TipOnMove : public QObject {
public:
    // The filter keeps a reference to the tip and does not own it, so the tip has to exist for as
    // long as the filter receives events.
    TipOnMove(vornform::Control& tip, QObject* parent) : QObject(parent), tip_(tip) {}
    // The call to the tip is a side effect: the event is passed to the base class, which does not
    // consume it, so the target still handles its own mouse moves.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::MouseMove) {
            QVariantList args;
            QVariant result;
            vornform::Failure failure;
            // The outcome is not looked at, so a ShowTip that fails leaves no message.
            tip_.invoke(kShowTip, vornform::CallKind::Method, args, result, failure);
        }
        return QObject::eventFilter(watched, e);
    }
    static constexpr qint32 kShowTip = 0x6003000C;

private:
    vornform::Control& tip_;
};

// A horizontal and a vertical slider, whose Style the skin chooser sets as the form-skin
// control's AutoSkinControl does, and a balloon over one of the form's buttons.
QWidget* sliderTab(vornform::Library& lib)
{
    constexpr qint32 kSliderStyle = 0x68030000;
    constexpr qint32 kOrientation = 0x68030003;
    constexpr qint32 kMax = 0x68030005;
    // Id 0 is the standard dispatch id of an object's default member; here it reaches the slider's
    // Value for both put and get.
    constexpr qint32 kValue = 0;
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* chooser = new QComboBox(tab);
    for (int s = 0; s < 24; ++s)
        chooser->addItem(QStringLiteral("Style %1").arg(s));
    layout->addWidget(chooser);
    auto* form = new QWidget(tab);
    form->setMinimumSize(560, 250);
    layout->addWidget(form, 1);
    auto* status = new QLabel(QStringLiteral("Drag a thumb; rest the pointer on the button."), tab);
    layout->addWidget(status);

    QList<vornform::Control*> sliders;
    // The loop variable is also the Orientation put below: 0 gets the wide rectangle and 1 the
    // tall one.
    for (int orientation = 0; orientation <= 1; ++orientation) {
        vornform::Control* slider = createOn(lib, QStringLiteral("VornSlider"), form,
                                             orientation == 0 ? QRect(20, 40, 300, 20) : QRect(360, 20, 21, 200));
        if (!slider)
            break;
        put(*slider, kOrientation, orientation);
        // Max is put before Value, so that the range already reaches 100 when 40 arrives.
        put(*slider, kMax, 100);
        put(*slider, kValue, 40);
        const QString name = orientation == 0 ? QStringLiteral("horizontal") : QStringLiteral("vertical");
        // The signal carries a property name and no value, so the lambda asks the slider for its
        // Value again. The relay is connected after the three puts above, so these do not replace
        // the hint in the status line.
        auto* relay = new ChangeRelay(
            [status, slider, name] {
                QVariantList args;
                QVariant value;
                vornform::Failure failure;
                slider->invoke(kValue, vornform::CallKind::PropertyGet, args, value, failure);
                // If the get fails and leaves the variant empty, toInt() gives 0, so the line then
                // reads "Value 0".
                status->setText(QStringLiteral("%1 slider: Value %2").arg(name).arg(value.toInt()));
            },
            slider->widget());
        // The slot takes a const QString&, which Qt normalises to QString in signature texts, so
        // the two sides match.
        QObject::connect(slider->widget(), SIGNAL(propertyChanged(QString)), relay, SLOT(changed(QString)));
        sliders << slider;
    }
    QObject::connect(chooser, &QComboBox::activated, tab, [sliders](int style) {
        for (vornform::Control* s : sliders)
            put(*s, kSliderStyle, style);
    });

    auto* target = new QPushButton(QStringLiteral("Rest the pointer here"), form);
    target->setGeometry(20, 120, 200, 30);
    // Without tracking, Qt sends mouse moves only while a button is held down, and resting the
    // pointer on the target would not reach the filter.
    target->setMouseTracking(true);
    // The tip gets an empty rectangle: its place on the form does not matter here, since it is
    // asked to show itself through ShowTip. If it cannot be made, the target button stays without
    // a filter.
    if (vornform::Control* tip = createOn(lib, QStringLiteral("VornToolTip"), form, QRect())) {
        put(*tip, 0x68030004, QStringLiteral("&Balloon"));
        put(*tip, 0x68030005, QStringLiteral("VornForm's balloon tool tip:\nit stays while the pointer rests on the button."));
        // The target owns the filter, so the filter goes with the button it watches.
        target->installEventFilter(new TipOnMove(*tip, target));
    }
    return tab;
}

// Returns a label in both cases, so callers can add the result to a layout without a test. A path
// that is missing or cannot be decoded gives a null image and the text "(none)".
QLabel* picture(const QString& path, int scale, QWidget* parent)
{
    auto* label = new QLabel(parent);
    const QImage image(path);
    if (image.isNull()) {
        label->setText(QStringLiteral("(none)"));
        return label;
    }
    // The scale enlarges both sides by a whole factor: 20 x 10 at scale 3 is shown as 60 x 30. The
    // tool tip gives the size before scaling.
    label->setPixmap(QPixmap::fromImage(image.scaled(image.size() * scale)));
    label->setToolTip(QStringLiteral("%1  %2 x %3").arg(path).arg(image.width()).arg(image.height()));
    return label;
}

// Builds a new page for one skin. The strip numbers are a base plus the skin number, so skin 5
// shows pictures 1105, 1205, 4005, 3005, 5005 and 5105.
QWidget* skinPage(int skin)
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    int row = 0;
    // The row counter is captured by reference and moves on with each call, so the order of the
    // calls below is the order on the page.
    auto add = [&](const QString& caption, const QString& path, int scale) {
        grid->addWidget(new QLabel(caption, page), row, 0, Qt::AlignTop);
        grid->addWidget(picture(path, scale, page), row, 1, Qt::AlignLeft);
        ++row;
    };
    // arg() returns a new string and leaves this pattern as it is, so one pattern serves for all
    // the numbered pictures.
    const QString bmp = QStringLiteral(":/vornform/bmp/%1.bmp");
    add(QStringLiteral("CaptionStrip %1").arg(1100 + skin), bmp.arg(1100 + skin), 1);
    add(QStringLiteral("BorderStrip %1").arg(1200 + skin), bmp.arg(1200 + skin), 3);
    add(QStringLiteral("ButtonFaceStrip %1").arg(4000 + skin), bmp.arg(4000 + skin), 3);
    add(QStringLiteral("PressBarFill %1").arg(3000 + skin), bmp.arg(3000 + skin), 3);
    add(QStringLiteral("VerticalThumb %1").arg(5000 + skin), bmp.arg(5000 + skin), 3);
    add(QStringLiteral("HorizontalThumb %1").arg(5100 + skin), bmp.arg(5100 + skin), 3);
    add(QStringLiteral("Check cells"), QStringLiteral(":/vornform/check/%1.bmp").arg(skin), 2);
    add(QStringLiteral("Option cells"), QStringLiteral(":/vornform/option/%1.bmp").arg(skin), 2);
    // The menu pattern's number is the skin number except for skin 0, which uses picture 100.
    add(QStringLiteral("MenuPattern %1").arg(skin == 0 ? 100 : skin), bmp.arg(skin == 0 ? 100 : skin), 1);
    // The counter now stands one past the last filled row; that empty row takes the spare height
    // and keeps the pictures together at the top.
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget* artworkTab()
{
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* chooser = new QComboBox(tab);
    for (int s = 0; s < 24; ++s)
        chooser->addItem(QStringLiteral("Skin %1").arg(s));
    layout->addWidget(chooser);
    auto* scroll = new QScrollArea(tab);
    scroll->setWidgetResizable(true);
    // The first page matches the chooser, which selects its first item by itself when items are
    // added to it.
    scroll->setWidget(skinPage(0));
    layout->addWidget(scroll, 1);
    // setWidget() deletes the page it replaces, so one skin's pictures are held at a time and no
    // pointer to an old page may be kept.
    QObject::connect(chooser, &QComboBox::activated, scroll, [scroll](int skin) { scroll->setWidget(skinPage(skin)); });

    // Pictures shared by every skin.
    auto* shared = new QWidget(tab);
    auto* row = new QHBoxLayout(shared);
    for (int i = 0; i < 8; ++i)
        row->addWidget(picture(QStringLiteral(":/vornform/bmp/%1.bmp").arg(30000 + i), 2, shared));
    for (int i = 0; i < 8; ++i)
        row->addWidget(picture(QStringLiteral(":/vornform/icon/%1.bmp").arg(i), 1, shared));
    for (int i = 0; i < 4; ++i)
        row->addWidget(picture(QStringLiteral(":/vornform/balloon/%1.bmp").arg(i), 2, shared));
    row->addWidget(picture(QStringLiteral(":/vornform/cursor/101.bmp"), 1, shared));
    row->addStretch(1);
    layout->addWidget(shared);
    return tab;
}


// The form-skin control on the demo's main window: every member by its dispatch id.
// The skins go by their MnuStyle names; the outcome of each call shows on a line.
QWidget* formSkinTab(vornform::Library& lib, QMainWindow* host, QMenu* trayMenu)
{
    // MnuStyleIdx is the one property among these ids and is called with PropertyPut; the others
    // are invoked as methods.
    constexpr qint32 kLoadSkin = 0x60030002, kSkinFormFile = 0x60030003, kMnuStyleIdx = 0x68030000,
                     kCloseSkin = 0x6003000D, kMiniSize = 0x6003000E, kAddToTry = 0x6003000F,
                     kUnloadTryIcon = 0x60030010, kSetWindowOnTop = 0x60030011, kDoRndForm = 0x60030012,
                     kAutoSkinControl = 0x60030013;
    // The position is the skin number given to LoadSkin, so entry 0 comes first and "Mac" is
    // number 19. The names are UTF-8 text, which is why they are read with fromUtf8 and not
    // fromLatin1 as elsewhere.
    static const char* skins[] = {"蓝色经典1", "时尚世界", "蓝色魅力1", "幽蓝世界", "流线造型1", "流线造型2",
                                  "深海幽蓝", "金属时代", "蓝色魅力2", "电子时尚1", "发光金属", "缤纷世界",
                                  "蓝色经典2", "电子时尚2", "电子时尚3", "条纹之美", "天蓝光泽", "蓝色超平",
                                  "时尚蓝色", "Mac", "红色管道", "XP时代", "微型世界", "水晶巧克力"};
    auto* tab = new QWidget;
    auto* layout = new QGridLayout(tab);
    auto* status = new QLabel(QStringLiteral("Choose a skin: caption, frame and menus change."), tab);
    // The control is created on the main window and not on this tab, because the window is what it
    // skins.
    vornform::Control* skin = createOn(lib, QStringLiteral("VornForm"), host, QRect(0, 0, 32, 32));
    if (!skin) {
        layout->addWidget(new QLabel(QStringLiteral("VornForm could not be created."), tab), 0, 0);
        return tab;
    }
    // createOn shows what it makes; this control has nothing to show on the window, so it is
    // hidden again.
    skin->widget()->hide();
    // All the buttons below go through this lambda, so the status line reports each outcome the
    // same way: "done", or the failure's number and description. It captures two pointers by
    // value, so it can be copied into the buttons' handlers and outlive this function.
    auto call = [skin, status](const QString& what, qint32 dispid, QVariantList args,
                               vornform::CallKind kind = vornform::CallKind::Method) {
        QVariant result;
        vornform::Failure failure;
        if (skin->invoke(dispid, kind, args, result, failure))
            status->setText(what + QStringLiteral(": done"));
        else
            status->setText(QStringLiteral("%1: error %2 %3").arg(what).arg(failure.number).arg(failure.description));
    };
    int row = 0;
    auto* skinChooser = new QComboBox(tab);
    for (int i = 0; i < 24; ++i)
        skinChooser->addItem(QStringLiteral("%1  %2").arg(i).arg(QString::fromUtf8(skins[i])));
    auto* loadButton = new QPushButton(QStringLiteral("LoadSkin"), tab);
    // The handler copies the chooser's pointer, not its index, so the skin is the one selected at
    // the time of the click.
    QObject::connect(loadButton, &QPushButton::clicked, tab, [=] {
        call(QStringLiteral("LoadSkin %1").arg(skinChooser->currentIndex()), kLoadSkin, {skinChooser->currentIndex()});
    });
    layout->addWidget(new QLabel(QStringLiteral("Skin"), tab), row, 0);
    layout->addWidget(skinChooser, row, 1);
    // The counter moves on in the last of the three calls, which keeps label, field and button on
    // one grid row.
    layout->addWidget(loadButton, row++, 2);

    auto* styleSpin = new QSpinBox(tab);
    // The range runs below 0 and above 23, so the control can also be given numbers that the skin
    // chooser does not offer; the status line shows how it answers.
    styleSpin->setRange(-1, 30);
    auto* styleButton = new QPushButton(QStringLiteral("MnuStyleIdx"), tab);
    QObject::connect(styleButton, &QPushButton::clicked, tab, [=] {
        call(QStringLiteral("MnuStyleIdx = %1").arg(styleSpin->value()), kMnuStyleIdx, {styleSpin->value()},
             vornform::CallKind::PropertyPut);
    });
    layout->addWidget(new QLabel(QStringLiteral("Menu style (-1: the stored one)"), tab), row, 0);
    layout->addWidget(styleSpin, row, 1);
    layout->addWidget(styleButton, row++, 2);

    auto* mainPic = new QLineEdit(tab);
    auto* borderPic = new QLineEdit(tab);
    auto* fileButton = new QPushButton(QStringLiteral("SkinFormFile"), tab);
    QObject::connect(fileButton, &QPushButton::clicked, tab, [=] {
        call(QStringLiteral("SkinFormFile"), kSkinFormFile, {mainPic->text(), borderPic->text()});
    });
    layout->addWidget(new QLabel(QStringLiteral("Caption and border picture files"), tab), row, 0);
    layout->addWidget(mainPic, row, 1);
    // The second path goes one row below the first, so this block takes two grid rows and the
    // counter moves by two afterwards.
    layout->addWidget(borderPic, row + 1, 1);
    layout->addWidget(fileButton, row, 2);
    row += 2;

    auto* buttons = new QHBoxLayout;
    // The lambda is used only while the tab is built, but each action is copied into its
    // connection and so stays valid for later clicks.
    auto add = [&](const QString& text, std::function<void()> action) {
        auto* b = new QPushButton(text, tab);
        QObject::connect(b, &QPushButton::clicked, tab, action);
        buttons->addWidget(b);
    };
    add(QStringLiteral("CloseSkin"), [=] { call(QStringLiteral("CloseSkin"), kCloseSkin, {}); });
    add(QStringLiteral("MiniSize on"), [=] { call(QStringLiteral("MiniSize True"), kMiniSize, {true}); });
    add(QStringLiteral("MiniSize off"), [=] { call(QStringLiteral("MiniSize False"), kMiniSize, {false}); });
    add(QStringLiteral("DoRndForm"), [=] { call(QStringLiteral("DoRndForm"), kDoRndForm, {}); });
    add(QStringLiteral("On top"), [=] { call(QStringLiteral("SetWindowOnTop True"), kSetWindowOnTop, {true}); });
    add(QStringLiteral("Not on top"), [=] { call(QStringLiteral("SetWindowOnTop False"), kSetWindowOnTop, {false}); });
    add(QStringLiteral("AddToTry"), [=] {
        // The menu travels in the variant as a plain QObject pointer, with no transfer of
        // ownership; the window stays its owner.
        call(QStringLiteral("AddToTry"), kAddToTry, {QVariant::fromValue<QObject*>(trayMenu), QStringLiteral("VornForm demo")});
    });
    add(QStringLiteral("UnloadTryIcon"), [=] { call(QStringLiteral("UnloadTryIcon"), kUnloadTryIcon, {}); });
    add(QStringLiteral("AutoSkinControl"), [=] { call(QStringLiteral("AutoSkinControl"), kAutoSkinControl, {}); });
    layout->addLayout(buttons, row++, 0, 1, 3);
    layout->addWidget(status, row++, 0, 1, 3);

    // One of each skinned control on this form, for AutoSkinControl.
    auto* controls = new QWidget(tab);
    controls->setMinimumHeight(120);
    const char* names[] = {"VornButton", "VornCheck", "VornOption", "VornPressBar", "VornSlider", "VornContainr"};
    int x = 0;
    for (const char* name : names) {
        // The place moves on only after a successful creation, so a class that cannot be made
        // leaves no gap in the row.
        if (createOn(lib, QString::fromLatin1(name), controls, QRect(x, 10, 110, 60)))
            x += 120;
    }
    layout->addWidget(controls, row++, 0, 1, 3);
    layout->setRowStretch(row, 1);
    return tab;
}

// The host's menus: an item with a shortcut, a separator, a checked and a disabled
// item and a submenu, for the skinned popups.
QMenu* buildMenus(QMainWindow* window)
{
    QMenu* file = window->menuBar()->addMenu(QStringLiteral("文件(&F)"));
    QAction* open = file->addAction(QStringLiteral("打开(&O)"));
    open->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    file->addSeparator();
    QAction* checked = file->addAction(QStringLiteral("自动保存(&A)"));
    // An action shows a check mark only if it is checkable, so this comes before the state is set.
    checked->setCheckable(true);
    checked->setChecked(true);
    file->addAction(QStringLiteral("打印(&P)"))->setEnabled(false);
    QMenu* recent = file->addMenu(QStringLiteral("最近的文件(&R)"));
    recent->addAction(QStringLiteral("试验1.cjq"));
    recent->addAction(QStringLiteral("试验2.cjq"));
    file->addSeparator();
    QObject::connect(file->addAction(QStringLiteral("退出(&X)")), &QAction::triggered, window, &QWidget::close);
    QMenu* view = window->menuBar()->addMenu(QStringLiteral("查看(&V)"));
    view->addAction(QStringLiteral("刷新(&R)"))->setShortcut(QKeySequence(QStringLiteral("F5")));
    window->menuBar()->addMenu(QStringLiteral("帮助(&H)"))->addAction(QStringLiteral("关于(&A)"));
    auto* tray = new QMenu(window);
    QObject::connect(tray->addAction(QStringLiteral("显示窗口")), &QAction::triggered, window, &QWidget::showNormal);
    QObject::connect(tray->addAction(QStringLiteral("退出")), &QAction::triggered, window, &QWidget::close);
    return tray;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt needs the application object before the first widget. It is also declared first so that
    // it is destroyed last, after the window and its tabs.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vornform-demo"));
    // The path starts at the program's own folder and not at the working directory, so the demo
    // finds the library wherever it is started from.
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("VornForm.so"));
    QPluginLoader loader(path);
    // instance() loads the library and gives null if that fails; the cast also gives null for a
    // plugin that does not implement the Library interface. Either way the demo ends with code 1
    // before a window is made.
    auto* lib = qobject_cast<vornform::Library*>(loader.instance());
    if (!lib) {
        QTextStream(stderr) << "vornform-demo: cannot load " << path << ": " << loader.errorString() << "\n";
        return 1;
    }
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("VornForm"));
    // The menus come first because the form-skin tab needs the tray menu for its AddToTry button.
    QMenu* trayMenu = buildMenus(&window);
    auto* tabs = new QTabWidget(&window);
    window.setCentralWidget(tabs);
    tabs->addTab(formSkinTab(*lib, &window, trayMenu), QStringLiteral("Form skin"));
    tabs->addTab(classTab(*lib), QStringLiteral("Classes"));
    tabs->addTab(artworkTab(), QStringLiteral("Artwork"));
    tabs->addTab(buttonTab(*lib), QStringLiteral("Buttons"));
    tabs->addTab(controlsTab(*lib), QStringLiteral("Check, option, press bar, container"));
    tabs->addTab(sliderTab(*lib), QStringLiteral("Slider and tip"));
    window.resize(1200, 760);
    window.show();
    return app.exec();
}

#include "main.moc"
