#pragma once
// Whether the fixed texts of a window show whole: each visible label, button and group box
// with a text, as the window shows it (a grab of the whole window), against the same text
// drawn free in the widget's font, text flags and its palette's text colour for its state.
// The free drawing is laid over the widget's visible place at every offset (so at the
// widget's own baseline too); the text is whole where one offset finds every inked pixel
// of the free drawing inked in the window in that colour.
#include <QAbstractButton>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace textink {

namespace detail {

inline int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The colour most pixels of the part of an image have.
inline QRgb commonColour(const QImage& image, QRect part)
{
    std::vector<std::pair<QRgb, int>> counts;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            auto it = std::find_if(counts.begin(), counts.end(), [c](const auto& e) { return e.first == c; });
            if (it == counts.end())
                counts.emplace_back(c, 1);
            else
                ++it->second;
        }
    const auto most = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? qRgb(255, 255, 255) : most->first;
}

struct Shown {
    QString text;
    int flags = 0;                              // wrapping and mnemonics
    Qt::Alignment across = Qt::AlignLeft;
    QPalette::ColorRole role = QPalette::WindowText;
};

// What the widget shows as its text, or nothing (an empty text, rich text, a picture).
inline bool shownText(const QWidget& widget, Shown& shown)
{
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        // A text that Qt would take for rich text is compared as plain text: a label
        // that shows plain text shows it as it is.
        if (label->text().isEmpty() || label->textFormat() == Qt::RichText || !label->pixmap().isNull())
            return false;
        shown.text = label->text();
        shown.flags = label->wordWrap() ? Qt::TextWordWrap : 0;
        shown.across = label->alignment() & Qt::AlignHorizontal_Mask;
        if (label->buddy())
            shown.flags |= Qt::TextShowMnemonic;
        shown.role = label->foregroundRole();
        return true;
    }
    const bool mnemonics = widget.style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, &widget);
    const int mnemonic = Qt::TextShowMnemonic | (mnemonics ? 0 : Qt::TextHideMnemonic);
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        if (button->text().isEmpty())
            return false;
        shown.text = button->text();
        shown.flags = mnemonic;
        const bool push = qobject_cast<const QPushButton*>(button) != nullptr;
        shown.role = push ? QPalette::ButtonText : QPalette::WindowText;
        shown.across = push ? Qt::AlignHCenter : Qt::AlignLeft;
        return true;
    }
    if (const auto* box = qobject_cast<const QGroupBox*>(&widget)) {
        if (box->title().isEmpty())
            return false;
        shown.text = box->title();
        shown.flags = mnemonic;
        return true;
    }
    return false;
}

} // namespace detail

// The texts of the window's visible labels, buttons and group boxes that do not show
// whole, each with where it lies; empty when all do. `seen` gets every text looked at.
inline QStringList textsNotWhole(QWidget& window, QStringList* seen = nullptr)
{
    using namespace detail;
    QStringList cut;
    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        Shown shown;
        if (!widget->isVisible() || !shownText(*widget, shown))
            continue;
        const QRegion visible = widget->visibleRegion();
        if (visible.isEmpty())
            continue;
        if (seen)
            *seen << shown.text;
        const QRect place = visible.boundingRect().translated(widget->mapTo(&window, QPoint(0, 0))) & shot.rect();
        const QColor colour = widget->palette().color(widget->isEnabled() ? QPalette::Active : QPalette::Disabled, shown.role);
        const QRgb text = colour.rgb();
        const QRgb paper = commonColour(shot, place);

        // The text drawn free: black on white, aligned across as the widget aligns it in
        // a box as wide as the widget (so that it falls on the same fraction of a pixel).
        const QFontMetrics metrics(widget->font());
        const int margin = metrics.height() + std::max(0, metrics.horizontalAdvance(shown.text) - widget->width());
        const QRect layout(margin, margin, widget->width(), 10 * metrics.height());
        QImage free(widget->width() + 2 * margin, layout.height() + 2 * margin, QImage::Format_RGB32);
        free.fill(Qt::white);
        {
            QPainter painter(&free);
            painter.setFont(widget->font());
            painter.setPen(Qt::black);
            painter.drawText(layout, static_cast<int>(shown.across) | Qt::AlignTop | shown.flags, shown.text);
        }
        // Its ink: every pixel inked at least 60 %, and those inked at 90 % or more.
        struct Dot {
            QPoint at;
            bool solid;
        };
        std::vector<Dot> ink;
        QRect box;
        for (int y = 0; y < free.height(); ++y)
            for (int x = 0; x < free.width(); ++x) {
                const int inked = 255 - qGray(free.pixel(x, y));
                if (inked >= 153) {
                    ink.push_back({QPoint(x, y), inked >= 230});
                    box |= QRect(x, y, 1, 1);
                }
            }
        const QString where = QStringLiteral("\"%1\" in %2 %3x%4+%5+%6")
                                  .arg(shown.text, QString::fromLatin1(widget->metaObject()->className()))
                                  .arg(place.width())
                                  .arg(place.height())
                                  .arg(place.x())
                                  .arg(place.y());
        if (ink.empty() || box.width() > place.width() || box.height() > place.height()) {
            cut << where + QStringLiteral(": its ink %1x%2 is larger").arg(box.width()).arg(box.height());
            continue;
        }
        // A pixel shows the ink where it is at least 35 % of the way from the paper to
        // the text's colour; a solid one also lies close to that colour.
        const int span = std::max(1, distance(text, paper));
        const auto shows = [&](QRgb pixel, bool solid) {
            return distance(pixel, paper) * 100 >= 35 * span && (!solid || distance(pixel, text) <= std::max(90, span / 4));
        };
        int fewestMissing = static_cast<int>(ink.size()) + 1;
        for (int dy = place.top() - box.top(); dy + box.bottom() <= place.bottom(); ++dy)
            for (int dx = place.left() - box.left(); dx + box.right() <= place.right(); ++dx) {
                int missing = 0;
                for (const Dot& dot : ink) {
                    if (!shows(shot.pixel(dot.at.x() + dx, dot.at.y() + dy), dot.solid) && ++missing >= fewestMissing)
                        break;
                }
                fewestMissing = std::min(fewestMissing, missing);
            }
        if (fewestMissing > 0)
            cut << where + QStringLiteral(": %1 of its %2 inked pixels missing at best").arg(fewestMissing).arg(ink.size());
    }
    return cut;
}

} // namespace textink
