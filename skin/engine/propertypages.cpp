/*
 * Builds two help pages of fixed size out of group boxes filled with word-wrapped labels. Each
 * constructor hands its class entry to ControlBase, sets title and size, then fills its frames
 * through a shared helper. Layouts place the labels, and Qt's parent ownership deletes them
 * together with the page.
 */
#include "skin/engine/propertypages.h"

#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace vornform {
namespace {

// Page sizes below are written in twips, 1440 to the inch; at 96 dpi that gives 1440 / 96 = 15 to
// a pixel.
constexpr int kTwipsPerPixel = 15;

// Both strings are decoded as UTF-8, so the Chinese literals have to be compiled as UTF-8. The
// parent owns the label.
QLabel* label(QWidget* parent, const char* name, const char* text)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromUtf8(name));
    // Without wrapping, the long texts would not fit a page of fixed width.
    l->setWordWrap(true);
    return l;
}

} // namespace

// The result of classByName is dereferenced at once, so the name must be one that it finds.
PropertyPage1::PropertyPage1(QWidget* parent) : ControlBase(*classByName(QStringLiteral("PropertyPage1")), parent)
{
    setWindowTitle(QStringLiteral("怎样使用控件"));
    // 5925 / 15 = 395 by 5775 / 15 = 385 pixels.
    setFixedSize(5925 / kTwipsPerPixel, 5775 / kTwipsPerPixel);
    auto* frame = new QGroupBox(QStringLiteral("属性/方法 说明"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* layout = new QVBoxLayout(frame);
    layout->setSpacing(2);
    // Pairs of object name and text; their order here is their order down the page.
    const char* const labels[][2] = {
        {"Label6", "  请将控件放置在你所要更改界面的窗体上面(注意:本控件是直接更改所在窗体界面的,所以,你不能从别的窗体中调用控件,必须在每个要更改界面的窗体上放置一个控件)"},
        {"Label7", "LoadSkin 方法代码说明: 它用于改变窗体的界面样式"},
        {"Label12", "LoadSkin的参数为数字(0-23),每个数字代表一个不同的界面,如果想要想每个窗体的界面都一样,你可以先将主窗口的界面和菜单样式设为一样的,再将LoadSkin方法的参数设为(主窗口名.MnuStyleIdx)这样,就可以使所有窗口的界面保持一样了."},
        {"Label1", "MnuStyleIdx 属性说明: 用于设置菜单样式:"},
        {"Label2", "设置 MnuStyleIdx 这个属性(值域在0-30之内,每个数字代表一个不同的菜单样式,前24个菜单样式与数字所对应的界面是配套的,后面剩下的还没有整理,当然你也可以随意调配),如果要使用上一次的样式,请设为 -1"},
        {"Label4", "CloseSkin 方法代码说明: 它用于关闭界面样式"},
        {"Label5", "AddToTry 方法代码说明: 将程序图标放到系统托盘"},
        {"Label13", "参数1 Menu用于设置托盘图标的弹出菜单 请将它设为一个主菜单在菜单名,参数2 ToolTip用于设置托盘图标的工具提示内容"},
        {"Label14", "UnloadTryIcon 方法代码说明: 用于在退出程序时移除托盘图标"},
        {"Label15_0", "MiniSize 方法代码说明: 参数设为True缩小窗口,False还原还来大小"},
        {"Label15_1", "DoRndForm 在XP中，用户如对Windows应用了界面如蓝色哪个界面，窗口在四个边角就会变成椭圆在，这样对程序软件有所影响，所以请在窗体的Resize事件中加入VornForm1.DoRndForm 这样就可以了"},
        {"Label3", "AutoSkinControl 方法说明:用于自动找查相关的控件,并设置这些控件的Style属性值,使Style值等于VornForm的MnuStyleIdx的值,使用它后你就可以不再另用代码设置其它控件的界面了."},
    };
    for (const auto& l : labels)
        layout->addWidget(label(frame, l[0], l[1]));
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(frame);
}

ButtonUsagePage::ButtonUsagePage(QWidget* parent) : ControlBase(*classByName(QStringLiteral("按钮的使用")), parent)
{
    setWindowTitle(QStringLiteral("按钮的使用"));
    // 395 by 3600 / 15 = 240 pixels.
    setFixedSize(5925 / kTwipsPerPixel, 3600 / kTwipsPerPixel);
    auto* problems = new QGroupBox(QStringLiteral("存在问题说明"), this);
    problems->setObjectName(QStringLiteral("Frame1"));
    auto* pl = new QVBoxLayout(problems);
    pl->addWidget(label(problems, "Label1", "现在这个按钮控件做得还不是很完善,它还不能支持键盘操作,如果你用不到键盘操作,那么你完全可以用它"));
    auto* usage = new QGroupBox(QStringLiteral("怎样使用"), this);
    usage->setObjectName(QStringLiteral("Frame2"));
    auto* ul = new QVBoxLayout(usage);
    ul->addWidget(label(usage, "Label2", "ButtonStyle 属性说明: 设置按钮的样式"));
    ul->addWidget(label(usage, "Label3", "它的值域在 0-23 之内,这23个按钮样式是与哪23个界面配套的."));
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(problems);
    outer->addWidget(usage);
}

} // namespace vornform
