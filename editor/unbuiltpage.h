#pragma once
// A page whose controls are not built yet: its panel says so, it fills and stores nothing.
#include "editor/parampage.h"

class QWidget;

namespace editor {

class UnbuiltPage : public ParamPage {
public:
    UnbuiltPage(const PageSpec& spec, QWidget* parent);
    ~UnbuiltPage() override;
    QWidget* panel() override { return panel_; }
    void fill() override {}

    static QString notBuiltText(const QString& caption);

private:
    QWidget* panel_;
};

} // namespace editor
