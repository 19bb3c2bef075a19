#pragma once
// A date picker in date mode: three wheels, year, month and day, of a calendar date. The
// date is a day of the calendar, not an instant, so it reads the same in every time zone.
// Days follow the month and year chosen (29 February only in leap years); a latest date, when
// set, keeps the choice at or before it. Choosing a row on a wheel tells the listener.
#include "platform/foundation/Clock.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/View.h"

#include <chrono>
#include <functional>
#include <optional>

namespace platform::ui {

enum class DatePickerMode { Date };

class DatePicker : public View, public PickerViewDataSource, public PickerViewDelegate {
public:
    static constexpr int kFirstYear = 1900;

    explicit DatePicker(const Rect& frame = {});

    DatePickerMode datePickerMode() const { return mode_; }
    void setDatePickerMode(DatePickerMode mode) { mode_ = mode; }
    std::chrono::year_month_day date() const { return date_; }
    // Kept inside the earliest year and the latest date.
    void setDate(std::chrono::year_month_day date, bool animated = false);
    std::optional<std::chrono::year_month_day> maximumDate() const { return maximum_; }
    void setMaximumDate(std::optional<std::chrono::year_month_day> date);
    void setOnValueChanged(std::function<void()> changed) { changed_ = std::move(changed); }

    // The wheels (tests tap their rows).
    PickerView* wheels() const { return wheels_; }

    // The calendar day of a moment in the machine's time zone.
    static std::chrono::year_month_day localDate(Clock::WallTime moment);

    int numberOfComponentsInPickerView(PickerView&) override { return 3; }
    int numberOfRowsInComponent(PickerView& picker, int component) override;
    std::string titleForRow(PickerView& picker, int row, int component) override;
    double widthForComponent(PickerView& picker, int component) override;
    void didSelectRow(PickerView& picker, int row, int component) override;

    std::string describe() const override;

private:
    int lastYear() const;
    void showDate();

    DatePickerMode mode_ = DatePickerMode::Date;
    std::chrono::year_month_day date_;
    std::optional<std::chrono::year_month_day> maximum_;
    std::function<void()> changed_;
    PickerView* wheels_ = nullptr;
};

}  // namespace platform::ui
