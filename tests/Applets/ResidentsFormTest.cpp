// The sample library's "Residents" form, loaded from the local server as the
// client loads applets: its controls show the first resident, the facility
// is picked in the lookup combo's window, and posting writes the resident's
// own table only.
#include "AppletServerTesting.h"

#include "Components/Controller/LibController.h"
#include "Components/Controller/applets/AppContainer.h"
#include "platform/DataSet.h"
#include "platform/DateUtils.h"
#include "platform/Fields.h"
#include "ui/LookupFormDBCombo.h"
#include "ui/ovnButtons.h"
#include "ui/ovnDBCombo.h"
#include "ui/ovnDBEdit.h"
#include "ui/ovnDBLookupCombo.h"
#include "ui/ovnDBMemo.h"
#include "ui/ovnDbRadio.h"

#include "support/BoundaryErrors.h"

#include <QPushButton>

namespace {

class ResidentsFormTest : public TAppletServerTest
{
  protected:
    // The data database the forms read, as a database sign-in opens it.
    void SetUp() override
    {
        TAppletServerTest::SetUp();
        if (!HasFatalFailure())
            m_window->OpenDataDatabase("SAMPLES", 50);
    }
    // Starts the form; m_applet is its applet, null when it did not start.
    QWidget* LaunchResidents()
    {
        if (!Launch("SAMPLE_RESIDENTS", 0))
            return nullptr;
        Settle();
        if (m_view->Containers().size() != 1u)
            return nullptr;
        m_applet = m_view->Containers()[0]->GetTopApplet();
        return m_applet ? m_applet->MainForm.data() : nullptr;
    }

    TovnApplet* m_applet = nullptr;
};

TEST_F(ResidentsFormTest, TheFormShowsAResidentAndPostsAPickedFacilityToTheResidentsTable)
{
    QWidget* form = LaunchResidents();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->objectName(), "ResidentsForm");
    auto* name = form->findChild<TovnDBEdit*>("edtName");
    auto* facility = form->findChild<TovnDBLookupCombo*>("cboFacility");
    auto* admission = form->findChild<TovnDBCombo*>("cboAdmission");
    auto* current = form->findChild<TovnDBRadio*>("rdoCurrentUse");
    auto* notes = form->findChild<TovnDBMemo*>("memNotes");
    auto* edit = form->findChild<QPushButton*>("btnEdit");
    auto* post = form->findChild<QPushButton*>("btnPost");
    ASSERT_TRUE(name && facility && admission && current && notes && edit && post);
    EXPECT_EQ(LabelText(form, "lblState"), "Browsing");

    EXPECT_EQ(name->Text(), "Agnes Miller");
    EXPECT_EQ(facility->KeyText(), "1");
    EXPECT_EQ(facility->DisplayEdit().Text(), "Oak Grove Care Home");
    EXPECT_EQ(facility->GetValue(), std::string("1\x02Oak Grove Care Home"));
    EXPECT_EQ(admission->LookupTool(), TLookupTool::ltCalendarDate);
    EXPECT_TRUE(current->CheckedLeft());
    EXPECT_EQ(notes->Memo().Text(), "Prefers tea in the afternoon.");
    // No manager set Applet: the plus buttons stay hidden.
    EXPECT_EQ(facility->Applet, nullptr);
    EXPECT_FALSE(facility->PlusButton().isVisibleTo(facility));
    EXPECT_FALSE(admission->PlusButton().isVisibleTo(admission));
    EXPECT_TRUE(facility->LookupButton().isVisibleTo(facility));

    edit->click();
    EXPECT_EQ(LabelText(form, "lblState"), "Editing");
    name->SetValue("Agnes M. Miller");
    auto shown = WhenModal<TfrmDBCombo>([](TfrmDBCombo& w) {
        TDataSet* rows = w.WindowDataSet();
        ASSERT_NE(rows, nullptr);
        for (rows->First(); !rows->Eof(); rows->Next())
            if (rows->FieldByName("FACILITY_NAME")->AsString() == "Riverside Residence")
                break;
        w.btnSelect->click();
    });
    facility->Lookup();
    ASSERT_TRUE(*shown);
    EXPECT_EQ(facility->GetValue(), std::string("2\x02Riverside Residence"));
    post->click();
    EXPECT_EQ(LabelText(form, "lblState"), "Browsing");

    EXPECT_EQ(VarToStr(LibController::LookupValue("SELECT C_FACILITY FROM TBL_RESIDENT WHERE COUNTER = 1")),
              "2");
    EXPECT_EQ(
        VarToStr(LibController::LookupValue("SELECT RESIDENT_NAME FROM TBL_RESIDENT WHERE COUNTER = 1")),
        "Agnes M. Miller");
    EXPECT_EQ(
        VarToStr(LibController::LookupValue("SELECT FACILITY_NAME FROM TBL_FACILITY WHERE COUNTER = 1")),
        "Oak Grove Care Home")
        << "the shown facility name is not written back";
    ASSERT_TRUE(m_applet->Close(false));
    Settle();
}

// The admission date is a date-time column on the server (every DATE is),
// here with a time of day. The date tool shows its date, focused or not; a
// date typed over it goes to the server with the time of day kept; every
// digit deleted, leaving by Tab stores NULL, with no error and the focus
// moved on.
TEST_F(ResidentsFormTest, TheAdmissionDateShowsItsDateAndAnEmptiedDateIsPostedAsNull)
{
    LibController::ExecuteSQL("UPDATE TBL_RESIDENT SET ADMISSION_DATE = TO_DATE('2024-03-15 15:05:00', "
                              "'YYYY-MM-DD HH24:MI:SS') WHERE COUNTER = 1");
    QWidget* form = LaunchResidents();
    ASSERT_NE(form, nullptr);
    auto* admission = form->findChild<TovnDBCombo*>("cboAdmission");
    auto* edit = form->findChild<QPushButton*>("btnEdit");
    auto* post = form->findChild<QPushButton*>("btnPost");
    ASSERT_TRUE(admission && edit && post);
    TDBEdit& editor = admission->DBEdit();
    // As the user sees it: the form in its container on the main window.
    m_window->show();
    Settle();
    EXPECT_EQ(editor.EditText(), "03/15/2024") << "not focused";

    const auto stored = [] {
        const Variant v =
            LibController::LookupValue("SELECT ADMISSION_DATE FROM TBL_RESIDENT WHERE COUNTER = 1");
        return VarIsNull(v) ? std::string("NULL") : FormatDateTime("yyyy-mm-dd hh:nn", VarToDateTime(v));
    };
    // True when the editor has the focus, the row in edit state.
    const auto enter = [&] {
        edit->click();
        m_window->activateWindow();
        editor.SetFocus();
        QApplication::processEvents();
        return editor.hasFocus();
    };
    const auto leaveAndPost = [&] {
        TBoundaryErrors errors;
        Keys::Press(editor, Qt::Key_Tab, Qt::NoModifier, "\t");
        QApplication::processEvents();
        EXPECT_EQ(errors.Reports, std::vector<std::string>{});
        EXPECT_FALSE(editor.hasFocus()) << "the focus moves on";
        post->click();
        EXPECT_EQ(LabelText(form, "lblState"), "Browsing");
    };

    ASSERT_TRUE(enter());
    EXPECT_EQ(editor.EditText(), "03/15/2024") << "focused";
    Keys::SelectAll(editor);
    Keys::Type(editor, "04012025");
    EXPECT_EQ(editor.EditText(), "04/01/2025");
    leaveAndPost();
    EXPECT_EQ(stored(), "2025-04-01 15:05") << "the time of day the tool does not show is kept";
    EXPECT_EQ(editor.EditText(), "04/01/2025");

    ASSERT_TRUE(enter());
    Keys::SelectAll(editor);
    Keys::Press(editor, Qt::Key_Delete);
    EXPECT_EQ(editor.EditText(), "  /  /    ");
    leaveAndPost();
    EXPECT_EQ(stored(), "NULL");

    ASSERT_TRUE(m_applet->Close(false));
    Settle();
}

} // namespace
