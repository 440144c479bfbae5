#pragma once
// The library's two design-time property pages: fixed help texts, no behaviour.
#include "skin/engine/controlbase.h"

namespace vornform {

// "怎样使用控件": the page of the form-skin control.
class PropertyPage1 : public ControlBase {
    Q_OBJECT
public:
    explicit PropertyPage1(QWidget* parent);
};

// "按钮的使用": the page of the button.
class ButtonUsagePage : public ControlBase {
    Q_OBJECT
public:
    explicit ButtonUsagePage(QWidget* parent);
};

} // namespace vornform
