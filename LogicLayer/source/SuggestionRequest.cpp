/*
 * Builds the feedback dictionary. The password goes in only as its vaso_md5 digest. The content is
 * already percent-escaped here, matching the pre-escaped suggestion text of the request
 * parameters.
 */
#include "LogicLayer/source/SuggestionRequest.h"

#include "LogicLayer/source/UrlTextEscaping.h"
#include "LogicLayer/source/vaso_md5.h"

namespace suggestion_request {

platform::Value info(const std::string& account, const std::string& password, const std::string& content) {
    platform::Value::Dictionary info;
    info["KSuggestionAccount"] = account;
    info["kSuggestionPassword"] = vaso_md5::shareUtility().md5(password);
    info["KSuggestionsContentStr"] = url_text::percentEscape(content);
    return platform::Value(std::move(info));
}

}  // namespace suggestion_request
