#pragma once
// What a data grid shows of its texts: the cells and titles its columns cut,
// and whether a column holds a number of digits. Widths are measured with
// the grid's own font and the style's margins around a cell's or a title's
// text, as the grid paints them; titles are read where the grid paints them.

#include "platform/DBGrids.h"
#include "platform/DataSetModel.h"
#include "platform/Fields.h"
#include "support/PaintedTexts.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>

#include <optional>
#include <string>
#include <vector>

// The space the item view keeps on either side of a cell's text.
inline int GridTextMargin(const TDBGrid& Grid)
{
    return Grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &Grid) + 1;
}

// Whether Digits digits of the grid's font fit into column Column.
inline bool ColumnHoldsDigits(const TDBGrid& Grid, int Column, int Digits)
{
    const int text = Grid.fontMetrics().horizontalAdvance(QString(Digits, QLatin1Char('0')));
    return text + 2 * GridTextMargin(Grid) <= Grid.columnWidth(Column);
}

// The grid's column of the field Name; -1 when it shows no such field.
inline int GridColumnOf(const TDBGrid& Grid, const std::string& Name)
{
    for (int c = 0; c < Grid.Model().columnCount(); ++c)
        if (Grid.Model().ColumnField(c) && Grid.Model().ColumnField(c)->FieldName() == Name)
            return c;
    return -1;
}

// "FIELD: text" for each cell of the rows read and each title that its
// column cuts.
inline std::vector<std::string> CutTexts(const TDBGrid& Grid)
{
    std::vector<std::string> cut;
    const TDataSetModel& model = Grid.Model();
    const QFontMetrics cells = Grid.fontMetrics();
    const QHeaderView* header = Grid.horizontalHeader();
    const int titleMargin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int c = 0; c < model.columnCount(); ++c) {
        const std::string field = model.ColumnField(c) ? model.ColumnField(c)->FieldName() : "?";
        const QString title = model.headerData(c, Qt::Horizontal).toString();
        if (!header->isHidden() && header->fontMetrics().horizontalAdvance(title) + 2 * titleMargin > Grid.columnWidth(c))
            cut.push_back(field + " title: " + title.toStdString());
        for (int r = 0; r < model.rowCount(); ++r) {
            const QString text = model.data(model.index(r, c)).toString();
            if (cells.horizontalAdvance(text) + 2 * GridTextMargin(Grid) > Grid.columnWidth(c))
                cut.push_back(field + ": " + text.toStdString());
        }
    }
    return cut;
}

// Where the grid paints the title of column Column, in its header's view
// (the part of the header the user sees); none when it paints no such title.
inline std::optional<QPointF> PaintedTitleAt(TDBGrid& Grid, int Column)
{
    const QString title = Grid.Model().headerData(Column, Qt::Horizontal).toString();
    return WherePainted(*Grid.horizontalHeader()->viewport(), title);
}

// The titles of the columns that start in view whose title the user does not
// see whole: painted outside the header's view, or not at all.
inline std::vector<std::string> TitlesOutOfView(TDBGrid& Grid)
{
    std::vector<std::string> out;
    const QHeaderView* header = Grid.horizontalHeader();
    const int view = header->viewport()->width();
    for (int c = 0; c < Grid.Model().columnCount(); ++c) {
        if (header->sectionViewportPosition(c) >= view)
            continue;
        const QString title = Grid.Model().headerData(c, Qt::Horizontal).toString();
        const std::optional<QPointF> at = PaintedTitleAt(Grid, c);
        if (!at || at->x() < 0 || at->x() + header->fontMetrics().horizontalAdvance(title) > view)
            out.push_back(title.toStdString());
    }
    return out;
}
