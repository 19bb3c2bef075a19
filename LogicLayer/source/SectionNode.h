#pragma once
// One section of a grouped menu screen: a title, the section's rows and, by convention in
// parallel, one image name per row.
#include "platform/foundation/Value.h"

#include <string>
#include <vector>

class SectionNode {
public:
    SectionNode() = default;

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }

    void addChild(platform::Value row) { child_.push_back(std::move(row)); }
    void childImage(std::string imageName) { childImageName_.push_back(std::move(imageName)); }

    const std::vector<platform::Value>& getChild() const { return child_; }
    std::vector<platform::Value>& getChild() { return child_; }
    const std::vector<std::string>& gechildImageName() const { return childImageName_; }
    std::vector<std::string>& gechildImageName() { return childImageName_; }

private:
    std::string title_;
    std::vector<std::string> childImageName_;
    std::vector<platform::Value> child_;
};
