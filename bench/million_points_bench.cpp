// Saving and opening a document of a million varied points against deflating and inflating its
// data.xml alone with zlib, in one thread: formatting, parsing, the archive and the work files
// should add little to what compressing the text itself costs.

#include "appcore/files/data_xml.h"
#include "appcore/files/document_file.h"
#include "appcore/model/document_model.h"
#include "appcore/files/zipped_document.h"
#include "bench/plot_image.h"
#include "bench/bench_folder.h"
#include "bench/ratio_reporter.h"
#include "tests/support/raw_deflate.h"
#include "base/utf8.h"
#include "tests/support/zipped_document_read.h"

#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <unistd.h>

namespace {

constexpr int kImageWidth = 800, kImageHeight = 600;

const ImageBitmap& Plot()
{
    static const ImageBitmap image = SyntheticPlot(kImageWidth, kImageHeight);
    return image;
}

// One calibrated window of four sets of 250,000 points each: pixels anywhere on the image and
// values of every magnitude a graph may have, a few selected in the current set.
const ViewSnapshot& Window()
{
    static const auto view = [] {
        auto v = std::make_unique<ViewSnapshot>();
        v->axisSet = 1;
        v->markers.axisCount = 3;
        v->transform = {0.00123, 1e-7, -2e-6, -0.00117, 0.5, 6.25};
        std::mt19937_64 random(57);
        std::uniform_int_distribution<int> px(0, kImageWidth - 1), py(0, kImageHeight - 1), exponent(-6, 8);
        std::uniform_real_distribution<double> mantissa(-10, 10);
        for (int s = 0; s < 4; ++s) {
            v->sets.emplace_back(s + 1);
            for (int i = 0; i < 250000; ++i) {
                const double dx = mantissa(random) * std::pow(10.0, exponent(random));
                const double dy = s == 0 ? i * 0.001 : mantissa(random) * std::pow(10.0, exponent(random));
                v->sets.back().points.emplace_back(px(random), py(random), dx, dy);
            }
        }
        v->currentSet = 1;
        v->selected.assign(250000, 0);
        for (size_t i = 0; i < v->selected.size(); i += 97) v->selected[i] = 1;
        return v;
    }();
    return *view;
}

DocInfo Info() { return {kImageWidth, kImageHeight, kWhite, 0, 0, 7}; }

// Both sides write into the same folder.
const std::string& Folder() { return BenchFolder("points"); }

const std::wstring& DocumentPath()
{
    static const std::wstring path = Utf8ToWide(Folder() + "/points.kpd");
    return path;
}

const std::string& Text()
{
    static const std::string text = WriteDataXml(Info(), {&Window()});
    return text;
}

void BM_DeflateMillionPointsXml(benchmark::State& state)
{
    const std::string& text = Text();
    for (auto _ : state)
        if (RawDeflate(text).empty()) state.SkipWithError("deflate failed");
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_DeflateMillionPointsXml)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);

// The window's own data: what a save records and an open restores into.
const ViewData& WindowData()
{
    static const ViewData data = [] {
        ViewData d;
        Window().RestoreInto(d);
        return d;
    }();
    return data;
}

// Ctrl+S: the window's record of its data (a copy of its sets) and the document file.
void BM_SaveMillionPoints(benchmark::State& state)
{
    for (auto _ : state) {
        const ViewSnapshot record(WindowData(), 7, nullptr, L"storage");
        std::wstring error;
        if (!WriteZippedDocument(DocumentPath(), Plot(), Info(), {&record}, error)) state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveMillionPoints)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);

// Into a fresh block, as an open must.
void BM_InflateMillionPointsXml(benchmark::State& state)
{
    const std::string compressed = RawDeflate(Text());
    bool same = true;
    for (auto _ : state) {
        std::unique_ptr<char[]> out(new char[Text().size()]);
        z_stream z {};
        inflateInit2(&z, -MAX_WBITS);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
        z.avail_in = static_cast<uInt>(compressed.size());
        z.next_out = reinterpret_cast<Bytef*>(out.get());
        z.avail_out = static_cast<uInt>(Text().size());
        if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
        inflateEnd(&z);
        same = same && std::memcmp(out.get(), Text().data(), 4096) == 0;
    }
    if (!same) state.SkipWithError("inflated text differs");
}
BENCHMARK(BM_InflateMillionPointsXml)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);

// Reopening: the document file read by its descriptor, the model taking the content and the
// window restoring its data from the record, as the window's first update does.
void BM_OpenMillionPoints(benchmark::State& state)
{
    std::wstring error;
    WriteZippedDocument(DocumentPath(), Plot(), Info(), {&Window()}, error);
    for (auto _ : state) {
        DocumentContent content;
        std::vector<std::wstring> messages;
        DocumentModel model;
        ViewData data;
        if (!LoadDocumentFile(DocumentPath(), 0, content, messages)) {
            state.SkipWithError("open failed");
            break;
        }
        model.TakeDocumentContent(std::move(content), 10);
        if (model.loadedViews.size() != 1) {
            state.SkipWithError("open failed");
            break;
        }
        model.loadedViews.front()->RestoreInto(data);
        if (data.dataSets.Sets()[3].points.size() != 250000) state.SkipWithError("open failed");
    }
}
BENCHMARK(BM_OpenMillionPoints)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(Repeated);

}  // namespace

KOPTRA_BENCH_MAIN({{"BM_SaveMillionPoints", "BM_DeflateMillionPointsXml", 1.0},
                   {"BM_OpenMillionPoints", "BM_InflateMillionPointsXml", 2.0}})
