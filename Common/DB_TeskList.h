#pragma once
// The list of numbers that belong to users of the same service. This client has no such
// list: every query answers no and every update does nothing, so screens that offer
// service-to-service features never see a service user.
#include "Common/DB_Base.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class DB_TeskList : public DB_Base {
public:
    static DB_TeskList& instance();

    bool isTeskUser(std::string_view phoneNumber) const;
    bool isNeedUpdateTeskList() const;
    void updateTeskListFromServer();
    std::optional<std::vector<std::string>> getTeskPhoneNumber() const;
    std::optional<std::vector<std::string>> GetAllPhoneNumber() const;
    void addTeskUserToDB(const platform::Value& reply);
    void updateLatestTime();
    void deleteAllData();
    bool saveTeskList();
    bool insertOnePhoneNumber(std::string_view phoneNumber);
    bool queryOnePhoneNum(std::string_view phoneNumber) const;
    std::string databasePath() const override;
    bool createDateBase() override;

private:
    DB_TeskList() = default;
    platform::Value replyDictionary_;  // never filled
};
