/*
 * Stands in for a page that has no controls yet: the constructor builds a hidden panel, named from
 * the page table, whose centred label puts the page's caption into the text of notBuiltText.
 */
#include "editor/unbuiltpage.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace editor {

UnbuiltPage::UnbuiltPage(const PageSpec& spec, QWidget* parent) : panel_(new QWidget(parent))
{
    panel_->setObjectName(QString::fromUtf8(spec.panel));
    auto* layout = new QVBoxLayout(panel_);
    auto* label = new QLabel(notBuiltText(QString::fromUtf8(spec.caption)), panel_);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    panel_->hide();
}

UnbuiltPage::~UnbuiltPage() = default;

QString UnbuiltPage::notBuiltText(const QString& caption)
{
    return QStringLiteral("“%1”页尚未建成，这里的参数暂时不能修改。").arg(caption);
}

} // namespace editor
