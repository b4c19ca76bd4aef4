// The read-ahead between a source on its own thread and the run that takes its steps: a full
// queue, a source that blocks, a source that fails, a stop. Runs under ThreadSanitizer in CI.

#include <QTest>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "generation/readahead.h"
#include "platform/error.h"
#include "testhost.h"

namespace {

// A source of count bookmarks in one folder, which may block or fail after a given step.
class TTestSource : public TStepSource
{
public:
    explicit TTestSource(int count) : FCount(count) {}

    void Run(TStepSink &sink) override
    {
        sink.Add(TStepView{.Kind = TWalkStep::FolderBegin}.Set(TStepText::Title, u"base"));
        for (int i = 0; i < FCount; ++i) {
            if (i == BlockAt) {
                std::unique_lock lock(Mutex);
                Blocked = true;
                Changed.notify_all();
                // A read that hangs: it pays no heed to the run being stopped.
                Changed.wait(lock, [this] { return Released; });
            }
            if (i == FailAt)
                throw EPulmekError(QStringLiteral("the source broke"));
            const QString title = QString::number(i) + Padding;
            TStepView view{.Kind = TWalkStep::Bookmark, .HasUrl = true};
            view.Set(TStepText::Title, title).Set(TStepText::Url, u"u");
            // Every other bookmark an icon of its own, the others one that lasts as long as the
            // source.
            const QByteArray own = "icon " + QByteArray::number(i);
            if (Icons) {
                view.Icon = i % 2 == 0 ? &own : &LastingIcon;
                view.IconLasts = i % 2 != 0;
            }
            sink.Add(view);
            Emitted = i + 1;
        }
        sink.Add({.Kind = TWalkStep::FolderEnd});
        Finished = true;
    }

    void Release()
    {
        const std::lock_guard lock(Mutex);
        Released = true;
        Changed.notify_all();
    }

    int BlockAt = -1;
    int FailAt = -1;
    QString Padding; // after each bookmark's number in its title
    bool Icons = false;
    const QByteArray LastingIcon = "lasting icon";
    std::atomic<int> Emitted{0};
    std::atomic<bool> Finished{false};
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Blocked = false;
    bool Released = false;

private:
    int FCount;
};

// Hands a test source to a read-ahead, which owns what it is given, while the test keeps it too.
class TForward : public TStepSource
{
public:
    explicit TForward(std::shared_ptr<TTestSource> source) : FSource(std::move(source)) {}
    void Run(TStepSink &sink) override { FSource->Run(sink); }

private:
    std::shared_ptr<TTestSource> FSource;
};

// A run over a test source, read ahead.
class TRun : public TTestHost
{
public:
    TRun() : TTestHost(QStringLiteral("$title0"))
    {
        SetBaseDir(QStringLiteral("/base"));
        Generator.SetSourceMaker([this](const QStringList &, TSourceWants) -> std::unique_ptr<TStepSource> {
            return std::make_unique<TForward>(Source);
        });
    }
    std::shared_ptr<TTestSource> Source;
};

} // namespace

class TestReadAhead : public QObject
{
    Q_OBJECT

private slots:
    void fullQueueHoldsTheSourceBack();
    void stopWhileTheSourceBlocks();
    void errorArrivesAfterTheStepsBefore();
    void errorInARunKeepsTheLastPage();
    void keptStepsMakeThePageAgain();
};

void TestReadAhead::fullQueueHoldsTheSourceBack()
{
    // However slowly the steps are taken, the source is never more than the queue ahead, and
    // every step arrives in order, with its icon.
    constexpr int Count = 100000;
    constexpr int Capacity = int((TReadAhead::MaxChunks + 2) * TReadAhead::ChunkSize);
    auto source = std::make_shared<TTestSource>(Count);
    source->Icons = true;
    TReadAhead ahead(std::make_unique<TForward>(source));
    TWalkStep step;
    int taken = 0;
    int bookmarks = 0;
    for (;;) {
        const TReadAhead::TResult result = ahead.Next(step, std::chrono::milliseconds(100));
        if (result == TReadAhead::TResult::Ended)
            break;
        if (result == TReadAhead::TResult::Waiting)
            continue;
        ++taken;
        QVERIFY2(source->Emitted - taken <= Capacity,
                 qPrintable(QString("%1 steps ahead").arg(source->Emitted - taken)));
        if (step.Kind == TWalkStep::Bookmark) {
            QCOMPARE(step.Title(), QString::number(bookmarks));
            QCOMPARE(step.Url(), QString("u"));
            QCOMPARE(step.Icon,
                     bookmarks % 2 == 0 ? "icon " + QByteArray::number(bookmarks) : "lasting icon");
            ++bookmarks;
        }
    }
    QCOMPARE(bookmarks, Count);
    QCOMPARE(taken, Count + 2);
}

void TestReadAhead::stopWhileTheSourceBlocks()
{
    // A source stuck in a read keeps only its own thread: the run keeps handling events while it
    // waits, a Stop ends it at once with a balanced page, and the source ends later on its own.
    TRun run;
    run.Source = std::make_shared<TTestSource>(10);
    run.Source->BlockAt = 3;
    run.OnEvents = [&run](TTestHost &r) {
        bool blocked;
        {
            const std::lock_guard lock(run.Source->Mutex);
            blocked = run.Source->Blocked;
        }
        // Waiting for a blocked source, the run still comes here: a window stays live.
        if (blocked && r.Events > 50 && r.Running())
            r.Stop();
    };
    run.Start();
    QCOMPARE(run.Lines(), QStringList({"H", "FH base", "0", "1", "2", "FF base", "F"}));
    QVERIFY(!run.Running());
    QVERIFY(!run.Source->Finished);
    run.Source->Release();
    QVERIFY(TReadAhead::WaitForSources(std::chrono::seconds(30)));
    // It was stopped: its next step was refused and it ended there.
    QVERIFY(!run.Source->Finished);
}

void TestReadAhead::errorArrivesAfterTheStepsBefore()
{
    auto source = std::make_shared<TTestSource>(1000);
    source->FailAt = 600;
    TReadAhead ahead(std::make_unique<TForward>(source));
    TWalkStep step;
    int bookmarks = 0;
    try {
        for (;;) {
            const TReadAhead::TResult result = ahead.Next(step, std::chrono::milliseconds(100));
            QVERIFY(result != TReadAhead::TResult::Ended);
            if (result == TReadAhead::TResult::Step && step.Kind == TWalkStep::Bookmark)
                ++bookmarks;
        }
    } catch (const EPulmekError &error) {
        QCOMPARE(error.Message(), QString("the source broke"));
    }
    QCOMPARE(bookmarks, 600);
}

void TestReadAhead::errorInARunKeepsTheLastPage()
{
    TRun run;
    run.Source = std::make_shared<TTestSource>(3);
    run.Start();
    const QStringList page = run.Lines();
    QCOMPARE(page, QStringList({"H", "FH base", "0", "1", "2", "FF base", "F"}));
    run.Source = std::make_shared<TTestSource>(5000);
    run.Source->FailAt = 4000;
    QVERIFY_THROWS_EXCEPTION(EPulmekError, run.Start());
    QCOMPARE(run.Lines(), page);
    QVERIFY(!run.Running());
}

void TestReadAhead::keptStepsMakeThePageAgain()
{
    // A run's steps, kept as the window keeps them, make the page again as the source gave them:
    // enough of them that they fill more than one segment of steps and their texts more than one
    // block (2 Mi characters).
    constexpr int Count = 70000;
    TRun run;
    run.Generator.SetKeepSteps(true);
    run.Source = std::make_shared<TTestSource>(Count);
    run.Source->Padding = QString(40, u'.');
    run.Start();
    const QStringList page = run.Lines();
    QCOMPARE(page.size(), Count + 4);
    run.Source.reset(); // the source is read no more
    run.SetTemplateLines(TTemplate::Header, {"again"});
    QVERIFY(run.Generator.RemakePage());
    QCOMPARE(run.Lines(), QStringList{"again"} + page.mid(1));
}

QTEST_GUILESS_MAIN(TestReadAhead)
#include "TestReadAhead.moc"
