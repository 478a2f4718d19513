// A session id is its session's secret: whoever holds it acts as its user on
// every call that carries no request proof. A manager, whose connections
// window lists and ends the sessions on his database, is given a handle of
// each in place of its id, which ends the session or removes its lock when
// he sends it back and does nothing else, for nobody else.
#include "support/AppServerSignIn.h"
#include "support/AppServerUserSession.h"
#include "support/ErrorOf.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A care group (enterprise 10) with its database MAPLE, two managers and a
// nurse who work in it, and the system manager ADMIN.
const char* const kCareGroupSql = R"sql(
UPDATE TBL_USERS SET USER_PASSWORD = 'admin' WHERE COUNTER = 2;
INSERT INTO TBL_ENTERPRISES (COUNTER, ENTERPRISE, CURRENT_USE) VALUES (10, 'HARBOUR', 'T');
INSERT INTO TBL_DBALIASES (COUNTER, ALIAS, C_ENTERPRISE, CURRENT_USE) VALUES (10, 'MAPLE', 10, 'T');
INSERT INTO TBL_USERS (COUNTER, USER_ID, USER_PASSWORD, FULL_NAME, USER_TYPE, C_ENTERPRISE) VALUES
  (10, 'MANAGER', 'manager', 'Helen Brooks', 'MGR', 10),
  (11, 'NURSE', 'nurse', 'Tom Ward', 'USR', 10),
  (13, 'PEER', 'peer', 'Pat Peer', 'MGR', 10);
INSERT INTO TBL_ROLES (COUNTER, ROLE_ID, C_ENTERPRISE, C_ALIAS, C_USER, CURRENT_USE) VALUES
  (10, 'HOME MANAGER', 10, 10, 1, 'T'), (11, 'NURSE', 10, 10, 1, 'T');
INSERT INTO TBL_USERDBACCESS (C_USER, C_ROLE) VALUES (10, 10), (11, 11), (13, 10);
)sql";

const char* const kLockPath = "/MAPLE/RESIDENT/5";

class ServerSessionHandles : public ::testing::Test
{
  protected:
    TAppServerProcess Server{{}, kCareGroupSql};
    TUserSession Admin{Server, "ADMIN", "admin", "MAPLE"};
    TUserSession Manager{Server, "MANAGER", "manager", "MAPLE"};
    TUserSession Peer{Server, "PEER", "peer", "MAPLE"};
    TUserSession Nurse{Server, "NURSE", "nurse", "MAPLE"};

    // USER_ID to SESSION_ID of the sessions the user's RTIGetSessions lists.
    static std::map<std::string, std::string> Listed(TUserSession& User)
    {
        const std::vector<std::string> users = User.SystemColumn("RTIGetSessions", {}, "USER_ID");
        const std::vector<std::string> ids = User.SystemColumn("RTIGetSessions", {}, "SESSION_ID");
        std::map<std::string, std::string> listed;
        for (size_t i = 0; i < users.size() && i < ids.size(); ++i)
            listed[users[i]] = ids[i];
        return listed;
    }

    // The error of a PLG_SYSTEM procedure the user runs; code 0 when it succeeds.
    static TServerError Run(TUserSession& User, const std::string& Method,
                            const std::vector<std::pair<std::string, std::string>>& Inputs)
    {
        return ServerErrorOf([&] { User.CallSystem("Nembra.PluginExecute", Method, Inputs); });
    }

    std::set<std::string> LiveIds() const
    {
        return {Admin.Connection.GetSessionID(), Manager.Connection.GetSessionID(),
                Peer.Connection.GetSessionID(), Nurse.Connection.GetSessionID()};
    }
};

} // namespace

TEST_F(ServerSessionHandles, AManagerIsGivenHandlesThatAreNoSessionIds)
{
    // A system manager keeps the ids.
    const std::map<std::string, std::string> ids = Listed(Admin);
    EXPECT_EQ(ids, (std::map<std::string, std::string>{{"ADMIN", Admin.Connection.GetSessionID()},
                                                       {"MANAGER", Manager.Connection.GetSessionID()},
                                                       {"NURSE", Nurse.Connection.GetSessionID()},
                                                       {"PEER", Peer.Connection.GetSessionID()}}));

    // The manager gets a handle of every session on his database, his own
    // included, and not one of them is a live id.
    const std::map<std::string, std::string> handles = Listed(Manager);
    ASSERT_EQ(handles.size(), 4u);
    const std::set<std::string> live = LiveIds();
    std::set<std::string> distinct;
    for (const auto& [user, handle] : handles) {
        SCOPED_TRACE(user);
        EXPECT_NE(handle, "<null>");
        EXPECT_EQ(live.count(handle), 0u) << "a live session id";
        distinct.insert(handle);
    }
    EXPECT_EQ(distinct.size(), 4u);
    EXPECT_EQ(Listed(Manager), handles) << "the same handles on a refresh, the grid's keys";
    // Nor do the connection rows of his SQL give an id.
    EXPECT_EQ(Manager.Rows("SELECT COUNT(*), COUNT(SESSION_ID) FROM TBL_CONNECTIONS"),
              std::vector<std::string>{"4|0"});

    // As a cookie a handle is no session: not on a plain call, not on the
    // calls that end sessions.
    for (const auto& [user, handle] : handles) {
        SCOPED_TRACE(user);
        for (const char* procedure : {"Nembra.KeepAlive", "Nembra.PluginFetch"}) {
            const std::string reply = AppServerSignIn::Call(
                Server, procedure, "PluginName=PLG_SYSTEM&ProcedureName=RTIGetSessions", handle);
            EXPECT_NE(reply.find("#1005"), std::string::npos) << reply.substr(0, 300);
        }
    }
    EXPECT_EQ(Listed(Admin), ids) << "every session lives on";
}

TEST_F(ServerSessionHandles, AHandleEndsItsSessionAndRemovesItsLockOnlyForTheManagerGivenIt)
{
    Nurse.CallSystem("Nembra.PluginExecute", "SetLock",
                     {{"Lock_Path", kLockPath}, {"Description", "Resident 5"}});
    const std::string nurse = Listed(Manager).at("NURSE");
    const std::string peers = Listed(Peer).at("NURSE");
    ASSERT_NE(nurse, peers) << "each manager's handles are his own";

    // Another manager, a system manager and the nurse herself cannot use it.
    struct Case
    {
        const char* Desc;
        TUserSession& User;
        const char* Method;
        std::vector<std::pair<std::string, std::string>> Inputs;
        std::string Message;
    } refused[] = {
        {"another manager ends",
         Peer,
         "SysTerminateSession",
         {{"SESSION_ID", nurse}},
         "Session \"" + nurse + "\" does not exist."},
        {"another manager removes the lock",
         Peer,
         "SysRemoveLock",
         {{"SESSION_ID", nurse}, {"LOCK_PATH", kLockPath}},
         "Session \"" + nurse + "\" holds no lock of \"" + kLockPath + "\"."},
        {"a system manager ends",
         Admin,
         "SysTerminateSession",
         {{"SESSION_ID", nurse}},
         "Session \"" + nurse + "\" does not exist."},
        {"the nurse ends",
         Nurse,
         "SysTerminateSession",
         {{"SESSION_ID", nurse}},
         "Only a system manager or a manager may end a session."},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.Desc);
        EXPECT_EQ(Run(c.User, c.Method, c.Inputs).Message, c.Message);
    }
    EXPECT_EQ(Admin.SystemColumn("RTIGetLocks", {}, "LOCK_PATH"), std::vector<std::string>{kLockPath});
    EXPECT_EQ(Manager.SystemColumn("RTIGetLocks", {}, "SESSION_ID"), std::vector<std::string>{"<null>"})
        << "the lock list gives him neither id nor handle";

    // The manager who was given it removes the lock and ends the session.
    EXPECT_EQ(Run(Manager, "SysRemoveLock", {{"SESSION_ID", nurse}, {"LOCK_PATH", kLockPath}}),
              TServerError{});
    EXPECT_EQ(Admin.SystemColumn("RTIGetLocks", {}, "LOCK_PATH"), std::vector<std::string>{});
    EXPECT_EQ(ErrorOf([&] { Nurse.Rows("SELECT 1 FROM DUAL"); }), "");
    EXPECT_EQ(Run(Manager, "SysTerminateSession", {{"SESSION_ID", nurse}}), TServerError{});
    EXPECT_EQ(ErrorOf([&] { Nurse.Rows("SELECT 1 FROM DUAL"); }),
              "Your session on server has expired or was terminated. Please login again.");
    EXPECT_EQ(Run(Manager, "SysTerminateSession", {{"SESSION_ID", nurse}}).Message,
              "Session \"" + nurse + "\" does not exist.")
        << "the handle ended with its session";
    const std::map<std::string, std::string> left = Listed(Admin);
    EXPECT_EQ(left.count("NURSE"), 0u);
    EXPECT_EQ(left.size(), 3u);
}
