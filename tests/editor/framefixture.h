#pragma once
// The parameter window as the program builds it, over a temporary installation, with a
// fake console view of the units. Pages are the program's own unless a test plugs in its
// own page maker.
#include "editor/csform.h"
#include "editor/editorconsole.h"
#include "link/communicatemodule.h"
#include "params/database.h"
#include "params/installsetup.h"
#include "params/paramdb.h"
#include "platform/prompter.h"
#include "platform/simulatedchiplibrary.h"
#include "platform/ticksource.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

namespace framefixture {

inline const QString kPassword = QStringLiteral("frame-test");

// A key pressed and released on a widget, as the keyboard delivers it.
inline void press(QWidget* target, int key, const QString& text = QString(),
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(target, &up);
}

// Characters typed one key at a time.
inline void type(QWidget* target, const QString& characters)
{
    for (const QChar c : characters) {
        const int key = c == QLatin1Char('.')   ? Qt::Key_Period
                        : c == QLatin1Char('$') ? Qt::Key_Dollar
                        : c.isDigit()           ? Qt::Key_0 + c.digitValue()
                                                : Qt::Key_A;
        press(target, key, QString(c));
    }
}

// Typed characters; "\r" is Enter, "<" ">" "^" "v" the arrow keys, "\b" Backspace.
inline void typeKeys(QLineEdit* box, const QString& keys)
{
    for (const QChar c : keys) {
        switch (c.unicode()) {
        case '\r': press(box, Qt::Key_Return, QStringLiteral("\r")); break;
        case '\b': press(box, Qt::Key_Backspace, QStringLiteral("\b")); break;
        case '<': press(box, Qt::Key_Left); break;
        case '>': press(box, Qt::Key_Right); break;
        case '^': press(box, Qt::Key_Up); break;
        case 'v': press(box, Qt::Key_Down); break;
        case '.': press(box, Qt::Key_Period, QString(c)); break;
        case '-': press(box, Qt::Key_Minus, QString(c)); break;
        default: press(box, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A, QString(c));
        }
    }
}

// The text of a box of the window: a line box or a multi-line name box.
inline QString textOf(const QWidget* box)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(box))
        return line->text();
    return static_cast<const QPlainTextEdit*>(box)->toPlainText();
}

// One event of the left mouse button at a point of a widget.
inline void leftButton(QWidget* target, QEvent::Type type, QPointF at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A left click in the middle of a grid cell, as the operator makes it.
inline void clickCell(QTableWidget* grid, int row, int column)
{
    QTableWidgetItem* item = grid->item(row, column);
    ASSERT_NE(item, nullptr);
    const QPointF at = grid->visualItemRect(item).center();
    leftButton(grid->viewport(), QEvent::MouseButtonPress, at);
    leftButton(grid->viewport(), QEvent::MouseButtonRelease, at);
}

// A double click with the left button, as the operator makes it.
inline void doubleClick(QWidget* target)
{
    const QPointF at(5, 5);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
        leftButton(target, type, at);
}

class FakeUnits : public editor::EditorConsole {
public:
    std::array<bool, 2> online{true, true};
    std::array<std::uint8_t, 2> channels{8, 8};
    std::array<params::UnitInfo, 2> infos{params::UnitInfo{0, 1, 2}, params::UnitInfo{1, 0, 1}};
    std::array<std::int16_t, 2> maxLoad{3200, 1600};
    std::array<std::uint8_t, 2> beamType{2, 1};
    std::array<std::int16_t, 2> configured{3200, 1600};

    bool Unit_Online(int unit) const override { return online.at(static_cast<std::size_t>(unit)); }
    params::UnitInfo Unit_Infos(int unit) const override { return infos.at(static_cast<std::size_t>(unit)); }
    std::int32_t Port_List(std::int32_t portIndex) const override { return portIndex == 0 || portIndex == 1 ? portIndex : -1; }
    std::uint8_t Channel_Total(int unit) const override { return channels.at(static_cast<std::size_t>(unit)); }
    std::int16_t Max_Load(int unit) const override { return maxLoad.at(static_cast<std::size_t>(unit)); }
    std::uint8_t Beam_Type(int unit) const override { return beamType.at(static_cast<std::size_t>(unit)); }
    std::int16_t configuredMaxLoad(int unit) const override { return configured.at(static_cast<std::size_t>(unit)); }
};

struct Installation {
    testsupport::TempHome home;
    Installation()
    {
        params::SetupRequest request;
        request.folder = home.path();
        request.databasePassword = kPassword;
        request.codeIterations = 1;
        params::SetupResult made;
        QString error;
        if (!params::makeInstallation(request, made, error))
            ADD_FAILURE() << error.toStdString();
    }

    // Runs statements of the test's own on a unit's parameter database.
    void exec(int unit, const char* sql)
    {
        params::Database db;
        QString error;
        ASSERT_TRUE(params::OpenJetDatabase(db, params::paramDbPath(unit), kPassword, error)) << error.toStdString();
        ASSERT_TRUE(db.exec(sql, error)) << error.toStdString();
    }
    // A write of the unit's database fails from now on.
    void refuseWrites(int unit)
    {
        exec(unit, "CREATE TRIGGER Refuse BEFORE UPDATE ON TYCS BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }

    // What the unit's database holds now.
    params::CS_Record stored(int unit, const FakeUnits& units)
    {
        params::CS_Record record;
        params::T90_FixedTime times{};
        QString error;
        EXPECT_TRUE(params::Read_Parameter(static_cast<std::uint8_t>(unit), units, record, times, error))
            << error.toStdString();
        return record;
    }
};

// Records each box like FakePrompter and lets a test look at the window while it is shown.
class WatchingPrompter : public platform::FakePrompter {
public:
    std::function<void()> whileShown;
    platform::BoxAnswer message(const platform::MessageBoxSpec& box) override
    {
        if (whileShown)
            whileShown();
        return FakePrompter::message(box);
    }
};

struct Window {
    Installation& install;
    FakeUnits units;
    platform::SimulatedChipLibrary chips;
    unitlink::CommunicateModule module{chips};
    platform::ManualTickerFactory tickers;
    WatchingPrompter prompter;
    std::unique_ptr<editor::CSForm> form;

    // `shown`: the prompter of the window in place of the recording one (real boxes).
    explicit Window(Installation& installation, editor::PageMaker pages = editor::makePage,
                    platform::Prompter* shown = nullptr)
        : install(installation), shown_(shown)
    {
        open(std::move(pages));
    }
    void open(editor::PageMaker pages = editor::makePage)
    {
        form.reset();
        form = std::make_unique<editor::CSForm>(units, module, tickers, shown_ ? *shown_ : prompter, nullptr,
                                                std::move(pages));
    }

    editor::ParamFrame& frame() { return form->frame(); }
    // The operator picks an item of the unit selector.
    void pickUnit(int index)
    {
        form->SelectCKQ()->setCurrentIndex(index);
        emit form->SelectCKQ()->activated(index);
    }
    bool clickTool(const QString& key) { return form->ActiveBar21().click(editor::csbar::ToolBar, key); }
    bool toolEnabled(const QString& key) { return form->ActiveBar21().tool(editor::csbar::ToolBar, key)->isEnabled(); }
    // The operator types the installation's expert code into the box of the tool band
    // and presses Enter.
    void enterExpertCode(const QString& code = QStringLiteral("qzwmb"))
    {
        QLineEdit* box = form->Text_extend_command();
        box->setFocus(Qt::MouseFocusReason);
        type(box, code);
        press(box, Qt::Key_Return, QStringLiteral("\r"));
    }
    // The operator double-clicks the hint that stands in the box in expert mode.
    void leaveExpertMode() { doubleClick(form->extendHint()->viewport()); }

private:
    platform::Prompter* shown_;
};

} // namespace framefixture
