// Sign-in names on the local application server: a name is one user's
// without regard to case (the sign-in finds it so), whoever writes it; a
// manager writes only names of "A" to "Z", "0" to "9" and "_", and a new
// user's COUNTER comes from the sequence; a name that two rows of an older
// database file hold signs no one in.
#include "support/AppServerUserSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const kUsersSql = R"sql(
UPDATE TBL_USERS SET USER_PASSWORD = 'admin' WHERE COUNTER = 2;
INSERT INTO TBL_ENTERPRISES (COUNTER, ENTERPRISE, CURRENT_USE) VALUES (10, 'HARBOUR', 'T'), (11, 'FARAWAY', 'T');
INSERT INTO TBL_USERS (COUNTER, USER_ID, USER_PASSWORD, FULL_NAME, USER_TYPE, C_ENTERPRISE) VALUES
  (10, 'MANAGER', 'manager', 'Helen Brooks', 'MGR', 10),
  (11, 'NURSE', 'nurse', 'Tom Ward', 'USR', 10),
  (14, 'STRANGER', 'stranger', 'Sam Far', 'USR', 11),
  (16, 'LOCALSYS', 'localsys', 'Lo Sys', 'SYS', 10);
)sql";

const std::string kRefused = "ORA-01031: insufficient privileges";
const std::string kTaken = "ORA-00001: unique constraint (SYSTEM.TBL_USERS.USER_ID) violated";
const std::string kCharacters =
    "ORA-20001: A User ID holds only the letters A to Z, the digits 0 to 9 and \"_\".";
const std::string kNewCounter = "ORA-20001: A new user's COUNTER is the number SEQ_USERS.NEXTVAL gave last.";
const std::string kKeptCounter = "ORA-20001: A user's COUNTER cannot be changed.";

// A refusal up to the "$END$" of an application error (the lines after it
// name the trigger).
std::string Head(const std::string& refusal)
{
    return refusal.substr(0, refusal.find("$END$"));
}

std::string NewUser(const std::string& counter, const std::string& id)
{
    return "INSERT INTO TBL_USERS (COUNTER, USER_ID, USER_PASSWORD, USER_TYPE, C_ENTERPRISE) VALUES (" +
           counter + ", '" + id + "', 'mine', 'USR', 10)";
}

struct TRefusalCase
{
    const char* Desc;
    std::string Sql;
    std::string Refusal;
};

class ServerSignInNames : public ::testing::Test
{
  protected:
    TAppServerProcess Server{{}, kUsersSql};
};

TEST_F(ServerSignInNames, AManagerShadowsNoUsersSignInName)
{
    TUserSession manager{Server, "MANAGER", "manager"};
    // ADMIN's name in lower case, ahead of his row.
    EXPECT_EQ(Head(manager.Refusal(NewUser("-1", "admin"))), kCharacters);
    EXPECT_EQ(SignInError(Server, "ADMIN", "admin"), TServerError{});
    EXPECT_EQ(SignInError(Server, "ADMIN", "mine").Code, 2001);

    const TRefusalCase cases[] = {
        {"ADMIN's name, a COUNTER of the sequence", NewUser("SEQ_USERS.NEXTVAL", "admin"), kCharacters},
        {"another enterprise's user's name", NewUser("SEQ_USERS.NEXTVAL", "Stranger"), kCharacters},
        {"a name taken as it is", NewUser("SEQ_USERS.NEXTVAL", "NURSE"), kTaken},
        {"a blank in a name", NewUser("SEQ_USERS.NEXTVAL", "NEW NURSE"), kCharacters},
        {"a hyphen in a name", NewUser("SEQ_USERS.NEXTVAL", "NEW-NURSE"), kCharacters},
        {"an empty name", NewUser("SEQ_USERS.NEXTVAL", ""), kCharacters},
        {"a new name ahead of every row", NewUser("-1", "HELPER"), kNewCounter},
        {"a new name with a COUNTER of its own", NewUser("90", "HELPER"), kNewCounter},
        {"a user renamed to ADMIN's name in another case",
         "UPDATE TBL_USERS SET USER_ID = 'Admin' WHERE COUNTER = 11", kCharacters},
        {"a user renamed to a taken name", "UPDATE TBL_USERS SET USER_ID = 'ADMIN' WHERE COUNTER = 11",
         kTaken},
        {"a user moved ahead of every row", "UPDATE TBL_USERS SET COUNTER = -1 WHERE COUNTER = 11",
         kKeptCounter},
    };
    for (const TRefusalCase& c : cases)
        EXPECT_EQ(Head(manager.Refusal(c.Sql)), c.Refusal) << c.Desc;

    // The user editor's road: a number from the sequence, then the row with it.
    const std::vector<std::string> first = manager.Rows("SELECT SEQ_USERS.NEXTVAL FROM DUAL");
    const std::vector<std::string> last = manager.Rows("SELECT SEQ_USERS.NEXTVAL FROM DUAL");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(Head(manager.Refusal(NewUser(first[0], "HELPER"))), kNewCounter)
        << "a number given before the last";
    EXPECT_EQ(manager.System.ExecSQL(NewUser(last[0], "HELPER_2")), 1);
    EXPECT_EQ(manager.System.ExecSQL(
                  "UPDATE TBL_USERS SET USER_ID = 'HELPER3', FULL_NAME = 'Hal' WHERE COUNTER = " + last[0]),
              1);
    EXPECT_EQ(manager.System.ExecSQL("UPDATE TBL_USERS SET FULL_NAME = 'Tom' WHERE COUNTER = 11"), 1);
    // SQLite works out a COUNTER given in VALUES twice, once for the
    // triggers before the write and once to store it: the one stored counts.
    const std::string secondTime = std::to_string(std::stoll(last[0]) + 2);
    EXPECT_EQ(Head(manager.Refusal(NewUser("CASE WHEN SEQ_USERS.NEXTVAL = " + secondTime +
                                               " THEN -1 ELSE SEQ_USERS.CURRVAL END",
                                           "HELPER4"))),
              kNewCounter);

    TUserSession admin{Server, "ADMIN", "admin"};
    EXPECT_EQ(
        admin.Rows(
            "SELECT COUNTER, USER_ID, USER_TYPE FROM TBL_USERS WHERE COUNTER < 2 OR COUNTER > 16 "
            "OR UPPER(USER_ID) IN ('ADMIN', 'NURSE', 'HELPER', 'HELPER3', 'STRANGER') ORDER BY COUNTER"),
        (std::vector<std::string>{"1|$SYSTEM|SYS", "2|ADMIN|SYS", "11|NURSE|USR", "14|STRANGER|USR",
                                  last[0] + "|HELPER3|USR"}));
    EXPECT_EQ(SignInError(Server, "HELPER3", "mine"), TServerError{});
}

TEST_F(ServerSignInNames, NamesAreUniqueWithoutRegardToCaseForEveryUser)
{
    TUserSession admin{Server, "ADMIN", "admin"};
    TUserSession nurse{Server, "NURSE", "nurse"};
    const TRefusalCase cases[] = {
        {"a system manager's new user", NewUser("SEQ_USERS.NEXTVAL", "Manager"), kTaken},
        {"a system manager's new user with a COUNTER of his own", NewUser("-5", "nurse"), kTaken},
        {"a system manager's rename", "UPDATE TBL_USERS SET USER_ID = 'stranger' WHERE COUNTER = 11", kTaken},
        {"a system manager's rename onto another system manager",
         "UPDATE TBL_USERS SET USER_ID = 'LocalSys' WHERE COUNTER = 10", kTaken},
    };
    for (const TRefusalCase& c : cases)
        EXPECT_EQ(admin.Refusal(c.Sql), c.Refusal) << c.Desc;
    // A user writes no name at all.
    EXPECT_EQ(nurse.Refusal(NewUser("SEQ_USERS.NEXTVAL", "Manager")), kRefused);
    EXPECT_EQ(nurse.Refusal("UPDATE TBL_USERS SET USER_ID = 'Manager' WHERE COUNTER = 11"), kRefused);

    // A row keeps its own name in another case, and signs in as before.
    EXPECT_EQ(admin.System.ExecSQL("UPDATE TBL_USERS SET USER_ID = 'Nurse' WHERE COUNTER = 11"), 1);
    EXPECT_EQ(
        admin.Rows("SELECT COUNT(*) FROM TBL_USERS WHERE UPPER(USER_ID) IN ('MANAGER', 'NURSE', 'STRANGER', "
                   "'LOCALSYS')"),
        (std::vector<std::string>{"4"}));
    EXPECT_EQ(SignInError(Server, "NURSE", "nurse"), TServerError{});
    EXPECT_EQ(SignInError(Server, "Manager", "manager"), TServerError{});
}

TEST(ServerSignInNamesFromBefore, ANameTwoRowsHoldSignsNoOneIn)
{
    // An older build let a manager add "admin" beside "ADMIN".
    TAppServerProcess before{
        {},
        std::string(kUsersSql) +
            "DROP TRIGGER IF EXISTS TRG_USERS_UNIQUE_ID_INSERT;"
            "INSERT INTO TBL_USERS (COUNTER, USER_ID, USER_PASSWORD, USER_TYPE, C_ENTERPRISE) "
            "VALUES (-1, 'admin', 'mine', 'USR', 10);"};
    before.Stop();
    // The file opens again with both rows (the schema's and the seed's
    // statements run over them).
    TAppServerProcess server{{"--db", before.DatabaseFile()}};
    const std::string ambiguous =
        "The User ID is held by more than one account. Please contact your system administrator.";
    for (const auto& [user, password] :
         {std::pair<const char*, const char*>{"ADMIN", "admin"}, {"admin", "mine"}, {"Admin", "wrong"}})
        EXPECT_EQ(SignInError(server, user, password), (TServerError{2001, ambiguous}))
            << user << "/" << password;

    // Another system manager mends it; then ADMIN signs in as himself.
    TUserSession localSys{server, "LOCALSYS", "localsys"};
    EXPECT_EQ(localSys.Rows(
                  "SELECT COUNTER, USER_ID FROM TBL_USERS WHERE UPPER(USER_ID) = 'ADMIN' ORDER BY COUNTER"),
              (std::vector<std::string>{"-1|admin", "2|ADMIN"}));
    EXPECT_EQ(localSys.System.ExecSQL("DELETE FROM TBL_USERS WHERE COUNTER = -1"), 1);
    EXPECT_EQ(SignInError(server, "ADMIN", "admin"), TServerError{});
    EXPECT_EQ(SignInError(server, "admin", "mine").Code, 2001);
}

} // namespace
