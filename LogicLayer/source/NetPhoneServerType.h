#pragma once
// The request kinds and the numbered request types of the API server. Callers pass the
// number and recognise the reply by it; GET types are named after their paths, POST types
// after their bid and fid. 25, 26 and 32 are used by no request.
#include <cstdint>

enum NetPhoneHttpType : std::int32_t {
    NetPhoneHttpTypePost = 0,  // signed form POST to the common interface
    NetPhoneHttpTypeGet = 1,   // GET of a URL built from the request type
};

enum NetPhoneServerType : std::int32_t {
    NetPhoneServerTypeRegister = 1,
    NetPhoneServerTypeEmailRegister = 2,
    NetPhoneServerTypeGetNumber = 3,
    NetPhoneServerTypeAutoRegister = 4,
    NetPhoneServerTypeLogin = 5,
    NetPhoneServerTypeEmailLogin = 6,
    NetPhoneServerTypeCallBack = 7,
    NetPhoneServerTypeChangePhone = 8,
    NetPhoneServerTypeBindNewPhone = 9,
    NetPhoneServerTypeSearchBalance = 10,
    NetPhoneServerTypeFindPassword = 11,
    NetPhoneServerTypeEmailFindPassword = 12,
    NetPhoneServerTypeChangePassword = 13,
    NetPhoneServerTypeOpenService = 14,
    NetPhoneServerTypeShowNumber = 15,
    NetPhoneServerTypeCharge = 16,
    NetPhoneServerTypeSysMsg = 17,
    NetPhoneServerTypeAppStoreLookup = 18,
    NetPhoneServerTypeTrackMac = 19,
    NetPhoneServerTypeRecordInstall = 20,
    NetPhoneServerTypeSubmitSuggestion = 21,
    NetPhoneServerTypeServiceConfig = 22,
    NetPhoneServerTypeDefaultConfig = 23,
    NetPhoneServerTypePushFeedback = 24,

    NetPhoneServerTypeCheckin = 27,
    NetPhoneServerTypeDefaultConfigPost = 28,
    NetPhoneServerTypeServiceConfigPost = 29,
    NetPhoneServerTypeTemplateConfigPost = 30,
    NetPhoneServerTypeCpcActive = 31,
    NetPhoneServerTypeGoodsConfig = 33,
    NetPhoneServerTypeIosCharge = 34,
    NetPhoneServerTypeOrderCharge = 35,
};
