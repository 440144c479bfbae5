#pragma once
// A strip picture cut into rows x columns of equal cells, numbered row by row from 0.
// The controls keep their skin strips in one and read single cells from it; the two
// members they use late-bound keep their dispatch ids (1 the picture, 15 a cell).
#include "skin/vornformapi.h"

#include <QImage>
#include <QVariant>

namespace vornform {

class PictureClip {
public:
    static constexpr qint32 kPictureDispid = 1;
    static constexpr qint32 kCellDispid = 15;

    PictureClip(int rows, int columns) : rows_(rows), columns_(columns) {}

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    void setPicture(const QImage& strip) { strip_ = strip; }
    const QImage& picture() const { return strip_; }
    // Cell n (row n div columns, column n mod columns) at the cell's size; a null image
    // for a cell that does not exist or when there is no picture.
    QImage cell(int n) const;

    // The late-bound door: put 1 with an image, get 15 with a 16-bit cell number.
    // Raises the host's run-time errors for anything else (438 unknown member, 13 a
    // value of the wrong type, 6 a number beyond 16 bits, 380 a cell that does not exist).
    QVariant invoke(qint32 dispid, CallKind kind, const QVariantList& args);

private:
    int rows_;
    int columns_;
    QImage strip_;
};

} // namespace vornform
