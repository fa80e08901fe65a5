// Speed and memory of the model: adding messages with the duplicate check, cached userpics
// under the memory limit, the Lanczos resampler next to Qt's smooth scaling, and sorting
// 5,000 rows of the contact tree.
#include "core/uMessageCore.h"
#include "core/uPaths.h"
#include "core/uUserCore.h"
#include "images/uImage.h"
#include "images/uImageCache.h"
#include "platform/tree/uTreeModel.h"
#include "platform/tree/uTreeView.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Linux gives ru_maxrss in kilobytes, and as the peak since the process began, so it never falls.
// Two readings differ only when the work between them pushed past every earlier peak.
long MaxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// What the controller does per incoming message: reject a known id, then file it.
void AddWithDuplicateCheck(TSimpleMessageList& all, TMessageList& conversation, int i) {
    // The check comes before the allocation, so a repeated id leaves nothing to free and changes
    // neither list.
    if (conversation.FindByMessageID(i))
        return;
    // Three neighbouring ids share a second: 0, 1 and 2 get 1,600,000,000 and 3 gets
    // 1,600,000,001. Times never run backwards, so messages arrive in order.
    auto* m = new TMessage(1'600'000'000 + i / 3, QStringLiteral("text"), 1);
    m->SetMessageID(i);
    // Both lists get the same pointer; OwnsItems is set only on the first, in Messages().
    all.Add(m);
    conversation.Add(m);
}

// Per-message cost in a window of 1,000 messages starting at 1,000 and ending at 100,000;
// the median of five fresh runs, as the machine is shared.
void Messages() {
    constexpr int total = 100'000;
    constexpr int window = 1'000;
    std::vector<double> early, late;
    for (int run = 0; run < 5; ++run) {
        TSimpleMessageList all;
        all.OwnsItems = true;
        // Declared after the owning list, so it is destroyed first and its pointers stay valid
        // until then.
        TMessageList conversation;
        // One counter runs through all four loops: ids 0 to 999 untimed, 1,000 to 1,999 timed,
        // 2,000 to 98,999 untimed, 99,000 to 99,999 timed.
        int i = 0;
        for (; i < 1'000; ++i)
            AddWithDuplicateCheck(all, conversation, i);
        auto start = Clock::now();
        for (; i < 1'000 + window; ++i)
            AddWithDuplicateCheck(all, conversation, i);
        early.push_back(Seconds(start, Clock::now()) / window);
        for (; i < total - window; ++i)
            AddWithDuplicateCheck(all, conversation, i);
        start = Clock::now();
        for (; i < total; ++i)
            AddWithDuplicateCheck(all, conversation, i);
        late.push_back(Seconds(start, Clock::now()) / window);
    }
    std::sort(early.begin(), early.end());
    std::sort(late.begin(), late.end());
    // Index 2 is the middle of five sorted runs and has to move if the number of runs changes.
    const double atThousand = early[2], atEnd = late[2];
    std::printf("messages: per message at 1,000: %.3f us, at 100,000: %.3f us, ratio %.2f (goal < 1.5)\n",
                atThousand * 1e6, atEnd * 1e6, atEnd / atThousand);
}

void Userpics() {
    QTemporaryDir dir;
    TCachedImageList cache(dir.filePath(QStringLiteral("Cache")));
    const long rssBefore = MaxRssKb();
    // Destruction runs backwards: the pictures go first, then the cache they were made with, then
    // the temporary folder.
    std::vector<std::unique_ptr<TCachedImage>> pics;
    int peak = 0;
    const auto start = Clock::now();
    for (int i = 0; i < 1000; ++i) {
        QImage image(50, 50, QImage::Format_ARGB32);
        image.fill(qRgba(i % 256, 100, 150, 255));
        RoundCorners(image);
        pics.push_back(std::make_unique<TCachedImage>(cache, image));
        // Sampled after every picture, because the final count alone would miss a higher one along
        // the way.
        peak = std::max(peak, cache.InMemoryCount());
    }
    std::printf("userpics: 1,000 cached 50x50 pictures, peak in memory %d (limit %d), %.1f ms, "
                "max RSS %ld KB (was %ld KB before)\n",
                peak, TCachedImageList::kMemoryLimit, Seconds(start, Clock::now()) * 1e3, MaxRssKb(),
                rssBefore);
}

void Resample() {
    QImage source(200, 200, QImage::Format_ARGB32);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            source.setPixel(x, y, qRgba(x, y, (x * y) % 256, 255));
    constexpr int rounds = 2000;
    auto start = Clock::now();
    // Summing a pixel of each result and printing a bit of the sum keeps the optimizer from
    // dropping the scaling. Unsigned overflow simply wraps.
    quint32 sink = 0;
    for (int i = 0; i < rounds; ++i)
        sink += ResampleTo(source, 32, 32).pixel(5, 5);
    const double ours = rounds / Seconds(start, Clock::now());
    start = Clock::now();
    for (int i = 0; i < rounds; ++i)
        sink += source.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixel(5, 5);
    const double qt = rounds / Seconds(start, Clock::now());
    std::printf("resample 200x200 -> 32x32: Lanczos %.0f pictures/s, Qt smooth %.0f pictures/s (%u)\n", ours,
                qt, sink & 1u);
}

class TRow : public TTreeNodeObject {
public:
    explicit TRow(int key) : Key(key) {}
    void Paint(QPainter*, const QRect&) override {}
    void NodeDeleted() override {}
    int Key;
};

void TreeSort() {
    std::vector<std::unique_ptr<TRow>> rows; // rows outlive the tree
    TRow group(0);
    TTreeModel model;
    TTreeView view(&model);
    view.resize(300, 600);
    model.BeginUpdate();
    TTreeNode* g = model.AddChild(nullptr, &group);
    for (int i = 0; i < 5000; ++i) {
        // 7919 shares no factor with 5000, so every key from 0 to 4999 occurs once, in scattered
        // order: 0, 2919, 838 and so on.
        rows.push_back(std::make_unique<TRow>((i * 7919) % 5000));
        TTreeNode* n = model.AddChild(g, rows.back().get());
        // Every fourth row starts hidden, 1,250 of the 5,000.
        model.SetVisible(n, i % 4 != 0);
    }
    model.SetExpanded(g, true);
    model.EndUpdate();
    // Keys lie between 0 and 4999, so the subtraction can't overflow. The cast relies on every
    // node compared holding a TRow.
    const auto compare = [](TTreeNode* a, TTreeNode* b) {
        return static_cast<TRow*>(a->Object())->Key - static_cast<TRow*>(b->Object())->Key;
    };
    auto start = Clock::now();
    model.Sort(compare);
    const double sortMs = Seconds(start, Clock::now()) * 1e3;
    start = Clock::now();
    model.BeginUpdate();
    // Positions now follow the sorted order. With keys ascending, row i has key i, and the hidden
    // rows were the multiples of 4: those 1,250 appear, the 2,500 odd ones vanish and the rest
    // stay visible.
    for (int i = 0; i < 5000; ++i)
        model.SetVisible(g->Child(i), i % 2 == 0);
    model.EndUpdate();
    const double filterMs = Seconds(start, Clock::now()) * 1e3;
    std::printf("tree: sort 5,000 rows %.2f ms, refilter 5,000 rows %.2f ms\n", sortMs, filterMs);
}
} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while the application object is constructed, so this must come
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Messages();
    Userpics();
    Resample();
    TreeSort();
    return 0;
}
