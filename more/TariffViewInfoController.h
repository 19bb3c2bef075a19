#pragma once
// "资费说明": the tariff text shipped in the bundle (file `TariffText`) in a read-only text
// view; empty when the file is missing.
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

class TariffViewInfoController : public platform::ui::ViewController {
public:
    platform::ui::TextView* utv() const { return utv_; }

protected:
    void viewDidLoad() override;

private:
    platform::ui::TextView* utv_ = nullptr;
};
