/*
 * Checks how the list model asks for thumbnails, redraws rows and describes its tiles. The fixture
 * lists one folder and 60 images through a real local controller and gives the model a thumbnail
 * source that answers only when released. Tests set a visible range while the source holds, look
 * at what was requested, then release it and wait until no fetch is in flight. Signal spies show
 * which rows were redrawn and when the whole model was reset.
 */
#include "ui/explorer/fileitemlistmodel.h"

#include "files/fileutils.h"
#include "tests/ui/explorer/explorerfixture.h"

#include <QSignalSpy>

#include <qcoro/qcorotimer.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {
// Thumbnails that arrive when the test lets them: records what was asked,
// and how many waited at most at once.
class HeldThumbs : public ThumbSource
{
public:
    bool hold = true;
    QStringList requested;
    int active = 0;
    int maxActive = 0;
    QStringList givenUp;

    // Never has a thumbnail at hand, so each one the model needs must go through fetchThumb and be
    // recorded.
    std::optional<QString> cachedThumb(const FileUri&) override { return std::nullopt; }
    QCoro::Task<std::optional<QString>> fetchThumb(FileUri uri, std::function<bool()> stillWanted) override
    {
        requested.append(uri.getFilename());
        maxActive = std::max(maxActive, ++active);
        // There is no time limit here; the fetch stays open until a test clears hold.
        while (hold)
            co_await QCoro::sleepFor(2ms);
        --active;
        // Asked only after the wait, so it reflects the range visible at release. The path is
        // returned even when unwanted, which lets tests see what the model does with a late
        // answer.
        if (!stillWanted())
            givenUp.append(uri.getFilename());
        co_return QStringLiteral("/thumbs/") + uri.getFilename();
    }
};

QStringList range(int from, int to)
{
    QStringList names;
    // Both ends are included and numbers are padded to two digits, so 7 gives "img07.jpg" and
    // sorting by text matches sorting by number.
    for (int i = from; i <= to; ++i)
        names.append(QStringLiteral("img%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    return names;
}

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}
}

struct ModelFixture : ExplorerFixture
{
    std::unique_ptr<DesktopLocalFileExploreController> controller;
    std::shared_ptr<HeldThumbs> thumbs = std::make_shared<HeldThumbs>();
    std::unique_ptr<FileItemListModel> model;

    // 60 images named by their row, a folder in front.
    void SetUp() override
    {
        write(range(0, 59) << QStringLiteral("a-folder/"));
        controller = local();
        model = std::make_unique<FileItemListModel>(*controller, thumbs);
        ASSERT_EQ(model->rowCount(), 61);
        ASSERT_TRUE(model->item(0).isDir);
    }
    // The listing keeps the system's order of the files.
    int rowOf(const QString& name) const
    {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->item(row).uri.getFilename() == name)
                return row;
        }
        return -1;
    }
    QStringList namesOfRows(int from, int to) const
    {
        QStringList names;
        // Clamps to existing rows, so a range plus margin may run past either end: -3 to 4 gives
        // rows 0 to 4. The folder is left out because no thumbnail is expected for it.
        for (int row = std::max(from, 0); row <= std::min(to, model->rowCount() - 1); ++row) {
            if (!model->item(row).isDir)
                names.append(model->item(row).uri.getFilename());
        }
        return names;
    }
    void release()
    {
        thumbs->hold = false;
        ASSERT_TRUE(waitUntil([&] { return model->thumbFetchesInFlight() == 0; }));
    }
};

TEST_F(ModelFixture, ThumbnailsAreAskedOnlyForVisibleRowsAndTheirMargin)
{
    const int m = FileItemListModel::kThumbMargin;
    const struct
    {
        int first;
        int last;
    } cases[] = { { 0, 11 }, { 30, 41 }, { 55, 60 } };
    for (const auto& c : cases) {
        // A new source and model for each case keep earlier requests and stored thumbnails out of
        // the comparison. They replace the fixture's members because release() works on those.
        thumbs = std::make_shared<HeldThumbs>();
        model = std::make_unique<FileItemListModel>(*controller, thumbs);
        model->setVisibleRange(c.first, c.last);
        // Checked while the source still holds, when the fetches have not been able to finish.
        EXPECT_LE(model->thumbFetchesInFlight(), FileItemListModel::kMaxThumbFetches);
        release();
        EXPECT_EQ(sorted(thumbs->requested), sorted(namesOfRows(c.first - m, c.last + m))) << c.first;
        EXPECT_LE(thumbs->maxActive, FileItemListModel::kMaxThumbFetches);
    }
}

TEST_F(ModelFixture, ScrolledAwayRowsAreNotFetchedAndLateAnswersRedrawNothing)
{
    model->setVisibleRange(0, 11);
    // With nothing released, the first requests take up every slot and the remaining rows of the
    // range have to wait.
    ASSERT_EQ(thumbs->requested.size(), FileItemListModel::kMaxThumbFetches);
    const QStringList firstTurn = thumbs->requested;

    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    // The range moves before the release, so the open fetches answer for rows no longer wanted and
    // the waiting rows are dropped before their turn.
    model->setVisibleRange(40, 51);
    release();
    EXPECT_EQ(thumbs->maxActive, FileItemListModel::kMaxThumbFetches);
    EXPECT_EQ(thumbs->givenUp, firstTurn) << "the fetches already sent learn they are not wanted";
    const QStringList later = thumbs->requested.mid(firstTurn.size());
    EXPECT_EQ(sorted(later),
        sorted(namesOfRows(40 - FileItemListModel::kThumbMargin, 51 + FileItemListModel::kThumbMargin)))
        << "rows 6 to 17 lost their turn";
    for (const QList<QVariant>& signal : changed) {
        const int row = signal[0].toModelIndex().row();
        EXPECT_GE(row, 40 - FileItemListModel::kThumbMargin) << "no redraw for a row off screen";
    }
    // The late answer is still kept for when the row comes back.
    const int early = rowOf(firstTurn[0]);
    EXPECT_FALSE(model->data(model->index(early), FileItemListModel::ThumbPathRole).toString().isEmpty());
    const int asked = int(thumbs->requested.size());
    model->setVisibleRange(0, 5);
    release();
    // Back at the top, the row whose late answer was kept must not be requested a second time.
    EXPECT_FALSE(thumbs->requested.mid(asked).contains(firstTurn[0]));
}

TEST_F(ModelFixture, SelectionRedrawsRowsAndOnlyAListingResets)
{
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    controller->onFileItemTapDown(2);
    controller->keyboard().syncModifiers(Qt::ShiftModifier);
    controller->onFileItemTapDown(5);
    ASSERT_EQ(changed.size(), 2);
    // The first tap already selected row 2, so the shift tap on row 5 redraws only rows 3 to 5,
    // although the selection runs from 2 to 5.
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 3);
    EXPECT_EQ(changed[1][1].toModelIndex().row(), 5);
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(
            model->data(model->index(row), FileItemListModel::SelectedRole).toBool(), row >= 2 && row <= 5)
            << row;
    EXPECT_EQ(resets.size(), 0);

    runTask(controller->refreshList());
    // A new listing resets the model once and clears the selection, even though the files are the
    // same.
    EXPECT_EQ(resets.size(), 1);
    EXPECT_FALSE(model->data(model->index(3), FileItemListModel::SelectedRole).toBool());
}

TEST_F(ModelFixture, RowsDescribeTheirTile)
{
    const QModelIndex folder = model->index(0);
    EXPECT_TRUE(model->data(folder, FileItemListModel::IsDirRole).toBool());
    EXPECT_EQ(model->data(folder, FileItemListModel::SizeTextRole).toString(), QString());
    EXPECT_FALSE(model->data(folder, FileItemListModel::IsImageRole).toBool());
    const QModelIndex image = model->index(rowOf(QStringLiteral("img07.jpg")));
    EXPECT_EQ(model->data(image, FileItemListModel::NameRole).toString(), QStringLiteral("img07.jpg"));
    // The fixture writes each file's own name as its content, and "img07.jpg" is nine bytes long.
    EXPECT_EQ(model->data(image, FileItemListModel::SizeTextRole).toString(), FileUtils::getPrintFormat(9));
    EXPECT_TRUE(model->data(image, FileItemListModel::IsImageRole).toBool());
    EXPECT_EQ(model->data(image, FileItemListModel::UriRole).toString(), sd + QStringLiteral(":/img07.jpg"));
}
