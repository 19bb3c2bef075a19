// Scrolling a contact list of 10,000 rows, each a cell with a name, a number and a picture,
// one screen height (460 points, about eleven rows) per step: every step puts the cells of
// the rows that left into the reuse queue and fills them for the rows that came on. Target:
// under 2 ms per step.
//
//   BM_ScrollScreenStep          the step: offset, cells queued and filled, headers placed
//   BM_ScrollScreenStepAndDraw   the step and the whole screen drawn at scale 2
//
// Counters: rows_held (the data), cells_alive (cells the table keeps, on screen and queued)
// and cells_made (cells the data source ever had to make), read after passing every row: the
// memory follows the rows shown, not the rows held.
//
// Run from the build tree (the bundle's generated images are found there), or point
// NETPHONE_BUNDLE / NETPHONE_GENERATED_BUNDLE at them.
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainLoopBridge.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <benchmark/benchmark.h>

#include <QPixmap>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;

constexpr int kRows = 10000;
constexpr Rect kTableFrame{0, 20, 320, 460};

class Contacts : public TableViewDataSource {
public:
    Contacts() : picture_(Image::named("contact_default_head.png")) {
        const char* family[] = {"张", "王", "李", "赵", "陈", "刘", "杨", "黄"};
        const char* given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋"};
        for (int i = 0; i < kRows; ++i) {
            names_.push_back(std::string(family[i % 8]) + given[(i / 8) % 10] + " " +
                             std::to_string(i));
            numbers_.push_back("138" + std::to_string(10000000 + i * 7));
        }
    }

    int numberOfRowsInSection(TableView&, int) override { return kRows; }
    TableViewCell* cellForRowAtIndexPath(TableView& table, const IndexPath& ip) override {
        TableViewCell* cell = table.dequeueReusableCellWithIdentifier("contact");
        if (!cell) {
            cell = table.makeCell(TableViewCellStyle::Subtitle, "contact");
            ++made;
        }
        cell->textLabel()->setText(names_[static_cast<std::size_t>(ip.row)]);
        cell->detailTextLabel()->setText(numbers_[static_cast<std::size_t>(ip.row)]);
        cell->imageView()->setImage(picture_);
        return cell;
    }

    int made = 0;

private:
    Image picture_;
    std::vector<std::string> names_;
    std::vector<std::string> numbers_;
};

struct Fixture {
    Fixture() {
        window = new Window();  // the application's screen owns it
        window->setBackgroundColor(Color::whiteColor());
        window->makeKeyAndVisible();
        Application::shared().showScreen();
        table = window->makeSubview<TableView>(kTableFrame);
        table->setRowHeight(50);
        table->setDataSource(contacts);
        table->reloadData();
        MainLoopBridge::drain();
    }
    ~Fixture() {
        (void)window->removeFromSuperview();
        MainLoopBridge::drain();
    }

    // One screen further down; back to the top after the last row.
    void step() {
        y += kTableFrame.height();
        if (y > table->maximumContentOffset().y) y = 0;
        table->setContentOffset({0, y});
    }

    void report(benchmark::State& state) const {
        state.counters["rows_held"] = kRows;
        state.counters["cells_alive"] = static_cast<double>(table->cellCount());
        state.counters["cells_made"] = contacts->made;
    }

    std::shared_ptr<Contacts> contacts = std::make_shared<Contacts>();
    QPointer<Window> window;
    TableView* table = nullptr;
    double y = 0;
};

// Lets Qt's loop run between frames, as it would in the app: the moves post update requests
// that otherwise pile up in Qt's queue.
void betweenFrames(benchmark::State& state) {
    state.PauseTiming();
    MainLoopBridge::drain();
    state.ResumeTiming();
}

void BM_ScrollScreenStep(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) {
        fixture.step();
        betweenFrames(state);
    }
    fixture.report(state);
}
BENCHMARK(BM_ScrollScreenStep)->Unit(benchmark::kMicrosecond)->Iterations(2 * kRows * 50 / 460);

void BM_ScrollScreenStepAndDraw(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) {
        fixture.step();
        QPixmap frame = Application::shared().grabScreen(2);
        benchmark::DoNotOptimize(frame);
        betweenFrames(state);
    }
    fixture.report(state);
}
BENCHMARK(BM_ScrollScreenStepAndDraw)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(2 * kRows * 50 / 460);

}  // namespace
