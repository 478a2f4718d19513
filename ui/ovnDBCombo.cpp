#include "ui/ovnDBCombo.h"

#include "platform/DataSet.h"
#include "platform/DateUtils.h"
#include "platform/Fields.h"
#include "ui/ovnCalendar.h"
#include "ui/ovnComboRules.h"
#include "ui/ovnDBEdit.h"

namespace {

bool IsDateTimeField(const TField& Field)
{
    return Field.DataType() == ftDateTime || Field.DataType() == ftTimeStamp;
}

// The editor of a date tool with every digit blank: no date at all.
bool ShowsBlankDate(const TCustomMaskEdit& Edit, TLookupTool Tool)
{
    return (Tool == TLookupTool::ltCalendarDate || Tool == TLookupTool::ltCalendarDateTime) &&
           Edit.EditText() == BlankToolText(Tool);
}

// The combo's data edit: a date-time field shows as the value text of the
// date tools, which their masks hold (the field's own text carries seconds
// and a 24-hour clock that a mask would scramble): the date alone under the
// date tool, the date with hours:minutes and AM/PM under the date-and-time
// tool.
class TDBComboEdit final : public TDBEdit
{
  public:
    TLookupTool Tool = TLookupTool::ltNone;

  protected:
    std::string FieldText(TField& Field, bool Display) override
    {
        if (!IsDateTimeField(Field) || Field.IsNull())
            return TDBEdit::FieldText(Field, Display);
        if (Tool == TLookupTool::ltCalendarDate)
            return DateToStr(Field.AsDateTime());
        if (Tool == TLookupTool::ltCalendarDateTime)
            return DateTimeToolText(Field.AsDateTime());
        return TDBEdit::FieldText(Field, Display);
    }

    // A date emptied in the editor makes the field Null whichever way the
    // user leaves it (Tab never reaches the key-down step, a click is no key
    // at all). A date typed over a date-time field keeps the time of day
    // that the date tool does not show: the user changed the day only.
    void WriteFieldText(TField& Field, const std::string& Text) override
    {
        if (ShowsBlankDate(*this, Tool)) {
            Field.Clear();
            return;
        }
        if (Tool == TLookupTool::ltCalendarDate && IsDateTimeField(Field)) {
            const TDateTime time = Field.IsNull() ? 0 : TimeOf(Field.AsDateTime());
            Field.SetAsDateTime(ComposeDateTime(StrToDate(Text), time));
            return;
        }
        TDBEdit::WriteFieldText(Field, Text);
    }
};

} // namespace

TovnDBCombo::TovnDBCombo(QWidget* Parent, bool Designing)
    : TovnComboBase(Parent, new TDBComboEdit(), Designing, ckDBCombo)
{
    m_dbEdit = static_cast<TDBEdit*>(&Editor());
}

void TovnDBCombo::SetDataField(const std::string& Value)
{
    m_dbEdit->SetDataField(Value);
    if (Designing()) {
        if (m_dataFieldSet || Caption() == "Caption")
            SetCaption(CaptionFromFieldName(Value));
        m_dataFieldSet = true;
    }
}

void TovnDBCombo::SetLookupTool(TLookupTool Value)
{
    m_tool = Value;
    static_cast<TDBComboEdit*>(m_dbEdit)->Tool = Value;
    // The field shows in the tool's form from now on.
    if (!m_dbEdit->DataLink().IsModified())
        m_dbEdit->DataLink().Reset();
    if (Value == TLookupTool::ltNone)
        return;
    SetReadOnly(false);
    SetQuickType(false);
}

void TovnDBCombo::SetValue(const std::string& Value)
{
    SetFieldValueText(m_dbEdit->Field(), Value);
}

std::string TovnDBCombo::GetValue()
{
    return Text();
}

void TovnDBCombo::EnableContents(bool Value)
{
    if (Value && m_tool != TLookupTool::ltNone)
        SetReadOnly(false);
    TovnComboBase::EnableContents(Value);
}

void TovnDBCombo::UpdateInteriorControls()
{
    TovnComboBase::UpdateInteriorControls();
    TDataSet* dataSet = m_dbEdit->DataSource() ? m_dbEdit->DataSource()->DataSet() : nullptr;
    if (!m_focused || !dataSet || !dataSet->Active() || DataField().empty())
        return;
    // A field's new mask shows every control of the dataset again, which
    // drops a value not yet written (a calendar pick whose control lost the
    // focus to the calendar): the mask is set only when it changes.
    TField* field = m_dbEdit->Field();
    const std::string mask = CalendarToolMask(m_tool);
    if (field && field->EditMask() != mask)
        field->SetEditMask(mask);
}

void TovnDBCombo::RaiseError(const std::string& Message) const
{
    throw EovnDbCombo(Message);
}

void TovnDBCombo::EditorKeyDownFirst(uint16_t&)
{
    TField* field = m_dbEdit->Field();
    if (!field || !field->DataSet() || DataField().empty())
        return;
    const TDataSetState state = field->DataSet()->State();
    if ((state == dsInsert || state == dsEdit) && ShowsBlankDate(*m_dbEdit, m_tool))
        field->Clear();
}
