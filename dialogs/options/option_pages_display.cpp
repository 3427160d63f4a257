/*
 * Shows which file list columns are visible and which colours mark file states, and moves the
 * user's choices into the options. Columns and colours are matched to their values purely by array
 * index, so the control tables must keep the order of the value arrays. Check boxes are read back
 * in ReadControls, while a picked colour reaches the values at once: the button stores it, emits
 * Chosen, and the page copies the pickers' colours.
 */
#include "dialogs/options/option_pages_display.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QPixmap>

namespace {

// Red sits in the lowest byte, the reverse of the usual RRGGBB order: 0x0000FF gives pure red, not
// blue.
QColor FromColourRef(int colour)
{
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// The inverse of FromColourRef; alpha is dropped. Red 255, green 128, blue 0 gives 255 + 32768 =
// 33023, or 0x0080FF.
int ToColourRef(const QColor& colour)
{
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

// One chooser shared by all picker buttons. It is returned by reference so that SetChooser can
// replace it in place.
CColourPickerButton::Chooser& ColourChooser()
{
    static CColourPickerButton::Chooser chooser = [](QWidget* parent, int& colour) {
        const QColor chosen = QColorDialog::getColor(FromColourRef(colour), parent);
        // Cancelling the dialog yields an invalid colour; the caller's colour is then left
        // untouched.
        if (!chosen.isValid())
            return false;
        colour = ToColourRef(chosen);
        return true;
    };
    return chooser;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// File List Columns

COptionPageFileListColumns::COptionPageFileListColumns(COptionColumnValues& values, QWidget* parent)
    : CSheetPage(TemplateId, QStringLiteral("File List Columns"), parent)
    , m_values(values)
{
    struct Box
    {
        int id;
        const char* text;
    };
    // In the order of OptionalColumnTitles.
    static constexpr Box boxes[kOptionalColumnCount] = {{1522, "S&tatus"}, {1449, "&Check Out Folder"},
        {1264, "&Remote Date"}, {1265, "Remote &Size"}, {1266, "Server &Version"}, {1267, "&Local Version"},
        {1392, "&User"}, {1393, "Check In &Date"}, {1521, "E&xtension"}};
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        m_boxes[i] = Add<QCheckBox>(
            boxes[i].id, 14, 10 + static_cast<int>(i) * 14, 150, 10, QString::fromLatin1(boxes[i].text));
        // The clicked signal comes from the user, not from setChecked, so WriteControls leaves the
        // marks alone. Two clicks take the mark from 0 to 1 and back to 0.
        connect(m_boxes[i], &QCheckBox::clicked, this, [this, i] { m_values.changed[i] ^= 1; });
    }
}

void COptionPageFileListColumns::WriteControls()
{
    for (size_t i = 0; i < m_boxes.size(); ++i)
        m_boxes[i]->setChecked(m_values.shown[i] != 0);
}

void COptionPageFileListColumns::ReadControls()
{
    for (size_t i = 0; i < m_boxes.size(); ++i)
        m_values.shown[i] = m_boxes[i]->isChecked() ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------------
// Colour picker

CColourPickerButton::CColourPickerButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &CColourPickerButton::OnClicked);
    SetColour(0);
}

// Keeps the low 24 bits and redraws the swatch. Chosen isn't emitted here, so loading colours
// doesn't write them back to the values.
void CColourPickerButton::SetColour(int colour)
{
    m_colour = colour & 0xFFFFFF;
    QPixmap swatch(16, 16);
    swatch.fill(FromColourRef(m_colour));
    setIcon(QIcon(swatch));
}

void CColourPickerButton::SetChooser(Chooser chooser)
{
    ColourChooser() = std::move(chooser);
}

void CColourPickerButton::OnClicked()
{
    // The chooser works on a copy, so a cancelled choice can't alter m_colour.
    int colour = m_colour;
    if (!ColourChooser()(this, colour))
        return;
    SetColour(colour);
    // Emitted after SetColour, because the page's handler reads the new value through Colour().
    emit Chosen();
}

// ---------------------------------------------------------------------------------------------------
// File Status Color

COptionPageFileStatus::COptionPageFileStatus(COptionColourValues& values, QWidget* parent)
    : CSheetPage(TemplateId, QStringLiteral("File Status Color"), parent)
    , m_values(values)
{
    struct Row
    {
        int labelId;
        const char* label;
        int pickerId;
        const char* picker;
    };
    static constexpr Row rows[] = {{1521, "Normal text:", 1201, "Normal"},
        {1522, "Missing text:", 1202, "Missing"}, {1523, "Old text:", 1203, "Old"},
        {1524, "Modified text:", 1204, "Modified"}, {1525, "Unknown text:", 1205, "Unknown"}};
    for (size_t i = 0; i < m_pickers.size(); ++i) {
        const int top = 10 + static_cast<int>(i) * 20;
        Add<QLabel>(rows[i].labelId, 14, top + 3, 60, 8, QString::fromLatin1(rows[i].label));
        m_pickers[i] = Add<CColourPickerButton>(
            rows[i].pickerId, 80, top, 80, 15, QString::fromLatin1(rows[i].picker));
        // Any pick copies all five colours, so WriteControls must have run first: a picker not yet
        // loaded would hand back its initial 0, which is black.
        connect(m_pickers[i], &CColourPickerButton::Chosen, this, [this] {
            for (size_t k = 0; k < m_pickers.size(); ++k)
                m_values.colours[k] = m_pickers[k]->Colour();
        });
    }
}

void COptionPageFileStatus::WriteControls()
{
    for (size_t i = 0; i < m_pickers.size(); ++i)
        m_pickers[i]->SetColour(m_values.colours[i]);
}
