#include "imagelayer/image_file.h"
#include "imagelayer/image_file_detail.h"
#include "imagelayer/bitmap_utils.h"
#include "imagelayer/bitdepth.h"

#include "base/files/file_access.h"
#include "base/files/save_target.h"
#include "tests/imagelayer/flock_seam.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/fifo_watchdog.h"
#include "tests/support/file_access_as_nobody.h"
#include "tests/support/planted_links.h"
#include "tests/support/synced_files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <filesystem>
#include <optional>
#include <random>

namespace fs = std::filesystem;

// The test program's fsync: the system's, except that the next sync of the file whose inode is
// `failingSyncInode` fails as a failing disk's does. Every sync is noted in `synced`.
thread_local ino_t failingSyncInode = 0;
thread_local std::vector<struct stat> synced;

extern "C" int fsync(int fd)
{
    using Fsync = int (*)(int);
    static const auto system = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    struct stat info {};
    const bool known = fstat(fd, &info) == 0;
    if (known) synced.push_back(info);
    if (failingSyncInode != 0 && known && info.st_ino == failingSyncInode) {
        failingSyncInode = 0;
        errno = EIO;
        return -1;
    }
    return system(fd);
}

// And its flock: while `lockBeforeTheSave` is set, the next exclusive lock of a file is taken
// first through a second open, as another save that found the file a moment after its making
// would; the holder stays open in `lockHolder`. While `sharedLockError` is set, shared locks
// fail with it (flock_seam.h).
thread_local bool lockBeforeTheSave = false;
thread_local int lockHolder = -1;
thread_local int sharedLockError = 0;

extern "C" int flock(int fd, int operation)
{
    using Flock = int (*)(int, int);
    static const auto system = reinterpret_cast<Flock>(dlsym(RTLD_NEXT, "flock"));
    if (sharedLockError && (operation & LOCK_SH)) {
        errno = sharedLockError;
        return -1;
    }
    if (lockBeforeTheSave && (operation & LOCK_EX)) {
        lockBeforeTheSave = false;
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        lockHolder = open(link.c_str(), O_RDONLY | O_CLOEXEC);
        if (lockHolder >= 0) system(lockHolder, LOCK_EX);
    }
    return system(fd, operation);
}

namespace {

const std::vector<uint8_t> kOldContent(3000, 0x42);

// A 24-bit image with two colours.
ImageBitmap TwoColourImage(int size = 8)
{
    ImageBitmap image = ImageBitmap::Create(size, size, 24, false);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) image.Row(y)[3 * x] = (x + y) % 2 ? 255 : 0;
    return image;
}

// 120 kB of noise: more than a small file-size limit lets through in any format. Of `greys`
// grey levels for the formats that hold few colours; of any colour when 0.
ImageBitmap LargeNoisyImage(int greys = 0)
{
    ImageBitmap image = ImageBitmap::Create(200, 200, 24, false);
    std::mt19937 noise(7919);
    for (size_t i = 0; i < image.ImageSize(); i += 3) {
        const uint32_t value = noise();
        for (size_t c = 0; c < 3; ++c)
            image.Bits()[i + c] = static_cast<uint8_t>(greys ? value % greys * 255 / (greys - 1) : value >> (8 * c));
    }
    return image;
}

// Saves the noise into `path` under a file-size limit the kernel ends the process at with SIGXFSZ,
// in the middle of the picture, so what a killed save leaves can be looked at. In a child only.
void SaveKilledHalfway(const std::wstring& path)
{
    ImageBitmap image = LargeNoisyImage();
    ErrorText error;
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit small {10000, 10000};
    setrlimit(RLIMIT_FSIZE, &small);
    SaveImageFile(path.c_str(), image, error);
}

// Fakes for the writer and the block reads.
int failingWrites = 0;
int FakeWriterTruncatesThenFails(int fd, const wchar_t*, const ImageBitmap&, const MaskBitmap&, ErrorText& error)
{
    if (ftruncate(fd, 0) == 0) WriteAll(fd, "partial", 7);
    ++failingWrites;
    error = L"writer failed";
    return 0;
}

// Writes `slowSize` bytes of `slowFill` in eight pieces with a pause after each, as a writer on
// slow storage does.
char slowFill = 'a';
size_t slowSize = 0;
int FakeSlowWriter(int fd, const wchar_t*, const ImageBitmap&, const MaskBitmap&, ErrorText& error)
{
    if (fd < 0) {
        error = L"no file";
        return 0;
    }
    const std::string piece(slowSize / 8, slowFill);
    for (int i = 0; i < 8; ++i) {
        if (!WriteAll(fd, piece.data(), piece.size())) return 0;
        usleep(1000);
    }
    return 1;
}

// The codec of `type` with `writer` in its writer's place.
ImageCodec fakeRow;
template <ImageWriter writer>
const ImageCodec& CodecWithWriter(ImageType type)
{
    fakeRow = CodecFor(type);
    fakeRow.write = writer;
    return fakeRow;
}

// Block reads of at most 1000 bytes that fail from the n-th call on.
int readsBeforeFailure = 0;
long ReadThenFail(int fd, void* buffer, size_t size, off_t offset)
{
    if (readsBeforeFailure-- <= 0) return -1;
    return ReadFileBlock(fd, buffer, std::min<size_t>(size, 1000), offset);
}

// Block reads that fail for every file but the one whose inode is `readableInode`.
ino_t readableInode = 0;
long ReadOnlyOneFile(int fd, void* buffer, size_t size, off_t offset)
{
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_ino != readableInode) return -1;
    return ReadFileBlock(fd, buffer, size, offset);
}

// Block reads that note the backup's permission bits at the first read, while the backup is
// still empty.
std::string watchedBackup;
mode_t backupModeAtFirstRead = 0;
long ReadNotingTheBackupsMode(int fd, void* buffer, size_t size, off_t offset)
{
    struct stat info {};
    if (!backupModeAtFirstRead && stat(watchedBackup.c_str(), &info) == 0) backupModeAtFirstRead = info.st_mode & 07777;
    return ReadFileBlock(fd, buffer, size, offset);
}

// Block reads that, at the first read, move the file being backed up aside and put a FIFO with
// a reader at its name, as another program could while the save copies the old bytes.
fs::path swappedFile;
int fifoReader = -1;
long ReadThenPutAFifoInPlace(int fd, void* buffer, size_t size, off_t offset)
{
    if (fifoReader < 0) {
        fs::rename(swappedFile, fs::path(swappedFile).replace_filename("moved.bmp"));
        if (mkfifo(swappedFile.c_str(), 0644) == 0) fifoReader = open(swappedFile.c_str(), O_RDONLY | O_NONBLOCK);
    }
    return ReadFileBlock(fd, buffer, size, offset);
}

}  // namespace

TEST(SaveImageFile, BackupTakesTheNextFreeNumberAndGoesAfterSuccess)
{
    TempFolder folder;
    const std::wstring path = folder.Write("a.bmp", kOldContent);
    folder.Write("a.bmp.bk1", "older backup");
    fs::create_symlink("elsewhere", folder.Path("a.bmp.bk2"));  // taken too: never written through
    ImageBitmap image = TwoColourImage();
    ErrorText error;
    EXPECT_EQ(SaveImageFile(path.c_str(), image, error), static_cast<int>(ImageType::Bmp));
    EXPECT_EQ(FolderEntries(folder.Root()), (std::vector<std::string>{"a.bmp", "a.bmp.bk1", "a.bmp.bk2"}));
    EXPECT_EQ(ReadText(folder.Path("a.bmp.bk1")), "older backup");
    EXPECT_NE(ReadBytes(folder.Path("a.bmp")), kOldContent);
}

TEST(SaveImageFile, FileWhoseNameTakesAllOfNameMaxIsBackedUpAndSaved)
{
    TempFolder folder;
    const std::string name = std::string(251, 'n') + ".bmp";  // 255 bytes: no ".bk1" fits after it
    const std::wstring path = folder.Write(name, kOldContent);
    ImageBitmap image = TwoColourImage();
    ErrorText error;
    EXPECT_EQ(SaveImageFile(path.c_str(), image, error), static_cast<int>(ImageType::Bmp)) << WideToUtf8(error);
    EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string>{name});
    EXPECT_NE(ReadBytes(folder.Path(name)), kOldContent);
}

TEST(SaveImageFile, ReductionReplacesTheImageOnlyForReducingTypes)
{
    TempFolder folder;
    ErrorText error;
    ImageBitmap image = TwoColourImage();
    EXPECT_EQ(SaveImageFile(folder.WidePath("r.bmp").c_str(), image, error), 1);
    EXPECT_EQ(image.BitCount(), 1) << "reduced to a palette bitmap";
    EXPECT_EQ(image.ColorTable().size(), 2u);

    for (const char* name : {"k.gif", "k.jpg", "k.ppm", "k.psd", "k.xbm", "k.xpm"}) {
        ImageBitmap kept = TwoColourImage();
        const uint8_t* before = kept.Bits();
        SaveImageFile(folder.WidePath(name).c_str(), kept, error);
        EXPECT_EQ(kept.BitCount(), 24) << name;
        EXPECT_EQ(kept.Bits(), before) << name;
    }
}

TEST(SaveImageFile, FailedWriteRestoresTheOldContentByteForByte)
{
    TempFolder folder;
    const std::wstring path = folder.Write("big.bmp", kOldContent);
    ImageBitmap image = LargeNoisyImage();
    ErrorText error;
    {
        FileSizeLimit diskFull(10000);
        EXPECT_EQ(SaveImageFile(path.c_str(), image, error), 0);
    }
    EXPECT_EQ(error, L"failed to store bitmap file " + path + L". Image is not saved\n\nFile too large");
    EXPECT_EQ(ReadBytes(folder.Path("big.bmp")), kOldContent);
    EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string>{"big.bmp"});
}

// The BMP writer discards its failed file; the PPM writer keeps what it wrote.
TEST(SaveImageFile, FailedWriteThroughALinkKeepsTheLinkAndPutsTheOldBytesBack)
{
    for (const char* extension : {".bmp", ".ppm"}) {
        TempFolder folder;
        const std::string target = std::string("real") + extension;
        const std::string link = std::string("link") + extension;
        folder.Write(target, kOldContent);
        fs::create_symlink(target, folder.Path(link));
        ImageBitmap image = LargeNoisyImage();
        ErrorText error;
        {
            FileSizeLimit diskFull(10000);
            EXPECT_EQ(SaveImageFile(folder.WidePath(link).c_str(), image, error), 0) << extension;
        }
        EXPECT_TRUE(fs::is_symlink(folder.Path(link))) << extension;
        EXPECT_EQ(ReadBytes(folder.Path(target)), kOldContent) << extension;
        EXPECT_EQ(FolderEntries(folder.Root()), (std::vector<std::string>{link, target})) << "the backup is gone";
    }
}

TEST(SaveImageFile, FailedWriteThroughADanglingLinkLeavesOnlyTheLink)
{
    TempFolder folder;
    fs::create_symlink("absent.bmp", folder.Path("link.bmp"));
    ImageBitmap image = LargeNoisyImage();
    ErrorText error;
    {
        FileSizeLimit diskFull(10000);
        EXPECT_EQ(SaveImageFile(folder.WidePath("link.bmp").c_str(), image, error), 0);
    }
    EXPECT_TRUE(fs::is_symlink(folder.Path("link.bmp")));
    EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string>{"link.bmp"});
}

// A save that makes the picture's file removes it again when the write fails, in the formats
// whose writers keep a part written too.
TEST(SaveImageFile, AFailedSaveOfANewPictureLeavesNoFile)
{
    for (const char* name : {"new.bmp", "new.ppm", "new.png"}) {
        TempFolder folder;
        ImageBitmap image = LargeNoisyImage();
        ErrorText error;
        {
            FileSizeLimit diskFull(10000);
            EXPECT_EQ(SaveImageFile(folder.WidePath(name).c_str(), image, error), 0) << name;
        }
        EXPECT_TRUE(error.ends_with(L"File too large")) << name << ": " << WideToUtf8(error);
        EXPECT_TRUE(FolderEntries(folder.Root()).empty()) << name;
    }
}

TEST(SaveImageFile, RefusalsAndUnknownExtensionsNeverTouchTheFile)
{
    TempFolder folder;
    struct Case { std::string name; std::wstring messageStart; };
    const Case cases[] = {
        {"m.jpg", L"JPG does not allow for transparency information. Cannot save "},
        {"m.bmp", L"BMP does not allow for transparency information. Cannot save "},
        {"m.pcx", L"PCX does not allow for transparency information. Cannot save "},
        {"m.ppm", L"PPM does not allow for transparency information. Cannot save "},
        {"m.psd", L"PSD does not allow for transparency information. Cannot save "},
        {"m.xbm", L"XBM does not allow for transparency information. Cannot save "},
    };
    for (const Case& c : cases) {
        const std::wstring path = folder.Write(c.name, kOldContent);
        ImageBitmap image = TwoColourImage();
        MaskBitmap mask = CreateMaskBitmap(8, 8, 0xFFFFFF);
        ErrorText error;
        EXPECT_EQ(SaveImageFileWithMask(path.c_str(), image, mask, error), 0) << c.name;
        EXPECT_EQ(error, c.messageStart + path);
        EXPECT_EQ(image.BitCount(), 24) << "refused before any reduction";
        EXPECT_EQ(ReadBytes(folder.Path(c.name)), kOldContent) << c.name;
        fs::remove(folder.Path(c.name));
    }
    for (const char* name : {"u.dib", "noextension", "u.png.bk1"}) {
        const std::wstring path = folder.Write(name, kOldContent);
        ImageBitmap image = TwoColourImage();
        ErrorText error;
        EXPECT_EQ(SaveImageFile(path.c_str(), image, error), 0) << name;
        EXPECT_EQ(error, L"don't know what image type to use for file \"" + path +
                             L"\" (unrecognized file extension). File is not saved");
        EXPECT_EQ(ReadBytes(folder.Path(name)), kOldContent) << name;
        fs::remove(folder.Path(name));
    }
    EXPECT_TRUE(FolderEntries(folder.Root()).empty()) << "no backup is left behind";
}

TEST(SaveImageFile, TypeWithoutAWriterSaysSoAndKeepsTheFile)
{
    TempFolder folder;
    const std::wstring path = folder.Write("keep.gif", kOldContent);
    FileDispatch dispatch;
    dispatch.codecFor = CodecWithWriter<nullptr>;
    ImageBitmap image = TwoColourImage();
    MaskBitmap mask;
    ErrorText error;
    EXPECT_EQ(SaveImageFileWith(dispatch, path.c_str(), image, mask, error), 0);
    EXPECT_EQ(error, L"no writer for GIF files is available. Cannot save " + path);
    EXPECT_EQ(ReadBytes(folder.Path("keep.gif")), kOldContent);
    EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string>{"keep.gif"});
}

TEST(SaveImageFile, FoldersFifosAndDevicesAreNeverReplacedNorBackedUp)
{
    TempFolder folder;
    fs::create_directory(folder.Path("shots.png"));
    const std::wstring fifo = MakeFifo(folder, "pipe.png");
    ASSERT_FALSE(fifo.empty());
    const std::wstring device = folder.FullDevice();
    HangWatchdog watchdog;  // a FIFO that is opened blocks
    OpenWatch watch(folder);
    for (const std::wstring& path : {folder.WidePath("shots.png"), fifo, device, std::wstring(L"/dev/null")}) {
        if (path.empty()) continue;  // no device of the folder's own here
        ImageBitmap image = TwoColourImage();
        ErrorText error;
        EXPECT_EQ(SaveImageFile(path.c_str(), image, error), 0);
        EXPECT_EQ(error, path + L"exists and cannot be opened. File may be in use\n\nnot a regular file");
    }
    EXPECT_EQ(watch.Opened(), std::vector<std::string>{}) << "looked at, never opened";
    EXPECT_TRUE(fs::is_directory(folder.Path("shots.png")));
    EXPECT_TRUE(fs::is_fifo(folder.Path("pipe.png")));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_FALSE(fs::exists("/dev/null.bk1"));
    for (const std::string& name : FolderEntries(folder.Root())) EXPECT_EQ(name.find(".bk"), std::string::npos) << name;
}

// Nothing stands at a name the path never reaches: the writer words its failed open with the
// system's reason, as for a missing folder, never "exists and cannot be opened".
TEST(SaveImageFile, ANameThePathNeverReachesIsTheWritersFailedOpen)
{
    TempFolder folder;
    fs::create_symlink("loop-b", folder.Path("loop-a"));
    fs::create_symlink("loop-a", folder.Path("loop-b"));
    fs::create_directory(folder.Path("closed"));
    chmod(folder.Root().c_str(), 0777);
    chmod(folder.Path("closed").c_str(), 0666);  // neither searchable by others nor by nobody
    struct Row {
        std::wstring path;
        const wchar_t* reason;
        bool asNobody;
    };
    std::vector<Row> rows = {
        {folder.WidePath("missing/plot.png"), L"No such file or directory", false},
        {folder.WidePath(std::string(252, 'n') + ".png"), L"File name too long", false},
        {folder.WidePath("loop-a/plot.png"), L"Too many levels of symbolic links", false},
    };
    if (geteuid() == 0) rows.push_back({folder.WidePath("closed/plot.png"), L"Permission denied", true});
    for (const Row& row : rows) {
        ImageBitmap image = TwoColourImage();
        ErrorText error;
        {
            std::optional<FileAccessAsNobody> nobody;
            if (row.asNobody) nobody.emplace();
            EXPECT_EQ(SaveImageFile(row.path.c_str(), image, error), 0) << WideToUtf8(row.path);
        }
        EXPECT_EQ(error, L"failed to open " + row.path + L" for writing\n\n" + row.reason);
    }
    chmod(folder.Path("closed").c_str(), 0755);
    EXPECT_EQ(FolderEntries(folder.Root()), (std::vector<std::string> {"closed", "loop-a", "loop-b"}));
}

// With every name for the backup planted, the save says so and names none of them as its
// backup; the picture and the planted files stay as they were.
TEST(SaveImageFile, EveryBackupNameTakenIsSaidAndNoneIsNamedAsTheBackup)
{
    TempFolder folder;
    const std::wstring path = folder.Write("plot.png", kOldContent);
    for (int n = 1; n <= kMostBackups; ++n) folder.Write("plot.png.bk" + std::to_string(n), std::string("planted"));
    ImageBitmap image = TwoColourImage();
    ErrorText error;
    EXPECT_EQ(SaveImageFile(path.c_str(), image, error), 0);
    EXPECT_EQ(error, L"failed to back up existing " + path + L"\n\nevery name for a copy of its old content is taken, from \"" +
                         path + L".bk1\" to \"" + path + L".bk999\"");
    EXPECT_EQ(ReadBytes(folder.Path("plot.png")), kOldContent);
    EXPECT_EQ(ReadText(folder.Path("plot.png.bk1")), "planted");
    EXPECT_EQ(FolderEntries(folder.Root()).size(), 1u + kMostBackups);
}

// A file that may be written but not read could not be backed up: it is refused, not
// overwritten without its backup.
TEST(SaveImageFile, FileThatCannotBeReadIsNotReplaced)
{
    TempFolder folder;
    chmod(folder.Root().c_str(), 0777);
    const std::wstring path = folder.Write("locked.bmp", kOldContent);
    chmod(folder.Path("locked.bmp").c_str(), 0222);
    ImageBitmap image = TwoColourImage();
    ErrorText error;
    {
        FileAccessAsNobody nobody;  // root would read it anyway
        EXPECT_EQ(SaveImageFile(path.c_str(), image, error), 0);
    }
    EXPECT_EQ(error, path + L"exists and cannot be opened. File may be in use\n\nPermission denied");
    chmod(folder.Path("locked.bmp").c_str(), 0644);
    EXPECT_EQ(ReadBytes(folder.Path("locked.bmp")), kOldContent);
    EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string>{"locked.bmp"});
}

TEST(SaveImageFile, ExtensionInCapitalsChoosesTheType)
{
    TempFolder folder;
    ImageBitmap image = TwoColourImage();
    ErrorText error;
    EXPECT_EQ(SaveImageFile(folder.WidePath("PICTURE.BMP").c_str(), image, error), 1);
    const std::wstring tiff = folder.WidePath("PHOTO.TIF");
    const int result = SaveImageFile(tiff.c_str(), image, error);
    if (CodecFor(ImageType::Tiff).write) EXPECT_EQ(result, 10);
    else EXPECT_EQ(error, L"no writer for TIFF files is available. Cannot save " + tiff);
}

TEST(SaveImageFile, BackupFailuresOverwriteNothingAndLeaveNoBackup)
{
    TempFolder folder;
    const std::wstring path = folder.Write("orig.bmp", kOldContent);
    const std::wstring backupMessage = L"failed to open " + path + L".bk1 to back up existing " + path;
    ImageBitmap image = TwoColourImage();
    MaskBitmap mask;
    ErrorText error;

    // A read error in the middle of the copy.
    FileDispatch dispatch;
    dispatch.readBlock = ReadThenFail;
    readsBeforeFailure = 1;
    EXPECT_EQ(SaveImageFileWith(dispatch, path.c_str(), image, mask, error), 0);
    EXPECT_EQ(error, backupMessage + L"\n\nInput/output error");

    // The backup does not fit on the disk: from half of it on, or only its last bytes.
    for (rlim_t limit : {rlim_t{1500}, rlim_t{2900}}) {
        FileSizeLimit diskFull(limit);
        EXPECT_EQ(SaveImageFile(path.c_str(), image, error), 0) << limit;
        EXPECT_EQ(error, backupMessage + L"\n\nFile too large");
    }
    EXPECT_EQ(ReadBytes(folder.Path("orig.bmp")), kOldContent);
    EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string>{"orig.bmp"});
    EXPECT_EQ(image.BitCount(), 24) << "nothing happened to the image either";
}

TEST(SaveImageFile, BackupIsCopiedBackOrKeptWhenThatFails)
{
    TempFolder folder;
    const std::wstring path = folder.Write("w.png", kOldContent);
    ImageBitmap image = TwoColourImage();
    MaskBitmap mask;
    ErrorText error;
    FileDispatch dispatch;
    dispatch.codecFor = CodecWithWriter<FakeWriterTruncatesThenFails>;

    EXPECT_EQ(SaveImageFileWith(dispatch, path.c_str(), image, mask, error), 0);
    EXPECT_EQ(error, L"writer failed") << "the restore adds nothing to the message";
    EXPECT_EQ(ReadBytes(folder.Path("w.png")), kOldContent);
    EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string>{"w.png"});

    // The backup is made from the file, and its copy back fails at once: the backup stays.
    struct stat original {};
    ASSERT_EQ(stat(folder.Path("w.png").c_str(), &original), 0);
    readableInode = original.st_ino;
    dispatch.readBlock = ReadOnlyOneFile;
    EXPECT_EQ(SaveImageFileWith(dispatch, path.c_str(), image, mask, error), 0);
    EXPECT_EQ(error, L"writer failed\n\nthe old content is kept in " + path +
                         L".bk1 (it could not be put back: Input/output error)");
    EXPECT_EQ(ReadBytes(folder.Path("w.png.bk1")), kOldContent);
}

// The new picture is synced before its backup goes; a sync that fails is a failed save, and the
// old picture goes back.
TEST(SaveImageFile, AFailedSyncOfTheNewPictureFailsTheSaveAndPutsTheOldOneBack)
{
    TempFolder folder;
    const std::wstring path = folder.Write("synced.bmp", kOldContent);
    struct stat info {};
    ASSERT_EQ(stat(folder.File("synced.bmp").c_str(), &info), 0);
    failingSyncInode = info.st_ino;
    ImageBitmap image = TwoColourImage();
    ErrorText error;
    EXPECT_EQ(SaveImageFile(path.c_str(), image, error), 0);
    failingSyncInode = 0;
    EXPECT_EQ(error, L"failed to store image file " + path + L". Image is not saved\n\nInput/output error");
    EXPECT_EQ(ReadBytes(folder.Path("synced.bmp")), kOldContent);
    EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string>{"synced.bmp"});
}

// The save holds the lock the replacement's write in place takes: a second save meanwhile is
// refused before anything is made, and two processes saving at once never mix their pictures.
TEST(SaveImageFile, ASecondSaveOfTheSamePictureIsRefusedAndNeverMixes)
{
    TempFolder folder;
    const std::wstring path = folder.Write("shared.bmp", kOldContent);
    const int holder = open(folder.File("shared.bmp").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    ImageBitmap image = TwoColourImage();
    ErrorText error;
    EXPECT_EQ(SaveImageFile(path.c_str(), image, error), 0);
    EXPECT_EQ(error, path + L"exists and cannot be opened. File may be in use\n\nthe file is locked by another program");
    EXPECT_EQ(ReadBytes(folder.Path("shared.bmp")), kOldContent);
    EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string>{"shared.bmp"});
    close(holder);

    // Two writers on slow storage, a long picture and a short one: a truncation in the middle
    // of the long one's write would leave the short one, zeros and the long one's tail.
    FileDispatch dispatch;
    dispatch.codecFor = CodecWithWriter<FakeSlowWriter>;
    pid_t children[2] = {};
    for (int k = 0; k < 2; ++k) {
        children[k] = fork();
        ASSERT_GE(children[k], 0);
        if (children[k] == 0) {
            slowFill = k == 0 ? 'a' : 'b';
            slowSize = k == 0 ? 64 << 10 : 1 << 10;
            for (int round = 0; round < 10; ++round) {
                MaskBitmap noMask;
                SaveImageFileWith(dispatch, path.c_str(), image, noMask, error);  // a refusal is fine
            }
            _exit(0);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    const std::string saved = ReadText(folder.Path("shared.bmp"));
    EXPECT_TRUE(saved == std::string(64 << 10, 'a') || saved == std::string(1 << 10, 'b')) << "the saves mixed";
    EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string>{"shared.bmp"});
}

// A new picture is written to the save's temporary file: one that another process locks as it
// is made is removed and another made, so the save goes on and leaves nothing behind.
TEST(SaveImageFile, ANewPictureLockedByAnotherAsItIsMadeIsSavedAndNothingLeft)
{
    TempFolder folder;
    const std::wstring path = folder.WidePath("new.bmp");
    ImageBitmap image = TwoColourImage();
    ErrorText error;
    lockBeforeTheSave = true;
    EXPECT_NE(SaveImageFile(path.c_str(), image, error), 0) << WideToUtf8(error);
    lockBeforeTheSave = false;
    EXPECT_GE(lockHolder, 0) << "the lock was held";
    EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string>{"new.bmp"});
    close(lockHolder);
}

// In a sticky folder every user may write, another user's link is not followed, so it cannot
// lead a save into the saver's files; the saver's own links and the folder owner's are.
TEST(SaveImageFile, AnotherUsersLinkInAStickySharedFolderIsNotFollowed)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can make another user's link";
    TempFolder folder;
    const PlantedLinks planted(folder, ".bmp");
    for (const PlantedLinks::Link& link : planted.Links()) {
        planted.Reset(kOldContent);
        const std::wstring path = folder.WidePath(link.name);
        ImageBitmap image = TwoColourImage();
        ErrorText error;
        int result;
        {
            FileAccessAsNobody nobody;
            result = SaveImageFile(path.c_str(), image, error);
        }
        if (link.refused.empty()) {
            EXPECT_EQ(result, 1) << link.what << ": " << WideToUtf8(error);
            EXPECT_TRUE(fs::exists(link.dangling ? planted.New() : planted.Victim())) << link.what;
            if (!link.dangling) {
                EXPECT_NE(ReadBytes(planted.Victim()), kOldContent) << link.what;
            }
        } else {
            EXPECT_EQ(result, 0) << link.what;
            EXPECT_EQ(error, path + L"exists and cannot be opened. File may be in use\n\n\"" + folder.WidePath(link.refused) +
                                 L"\" is another user's link in a shared folder; it is not followed")
                << link.what;
            EXPECT_EQ(ReadBytes(planted.Victim()), kOldContent) << link.what;
            EXPECT_FALSE(fs::exists(planted.New())) << link.what;
        }
        EXPECT_TRUE(fs::is_symlink(folder.Path(link.name))) << link.what;
    }
}

// In a sticky folder others may write, another user's link to a folder on the way is not
// followed, and neither another user's picture nor a second name of the saver's is written.
TEST(SaveImageFile, ASharedStickyFolderGuardsTheSaversPictures)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can make another user's files and links";
    TempFolder folder;
    const PlantedLinks planted(folder, ".bmp");
    std::vector<std::pair<fs::path, std::string>> traps = {
        {planted.Theirs(), "\"" + planted.Theirs().string() + "\" is another user's file in a shared folder; it is not written"},
        {planted.HardLink(), "\"" + planted.HardLink().string() + "\" has other names (hard links) in a shared folder; it is not written"},
    };
    for (const PlantedLinks::Link& link : planted.FolderLinks())
        if (!link.refused.empty())
            traps.push_back({folder.Path(link.name),
                             "\"" + folder.File(link.refused) + "\" is another user's link in a shared folder; it is not followed"});
    for (const auto& [trap, refusal] : traps) {
        planted.Reset(kOldContent);
        const Bytes theirs = ReadBytes(planted.Theirs());
        const std::wstring path = Utf8ToWide(trap.string());
        ImageBitmap image = TwoColourImage();
        ErrorText error;
        {
            FileAccessAsNobody nobody;
            EXPECT_EQ(SaveImageFile(path.c_str(), image, error), 0) << trap;
        }
        EXPECT_EQ(error, path + L"exists and cannot be opened. File may be in use\n\n" + Utf8ToWide(refusal));
        EXPECT_EQ(ReadBytes(planted.Victim()), kOldContent) << trap;
        EXPECT_EQ(ReadBytes(planted.Theirs()), theirs) << trap;
        EXPECT_FALSE(fs::exists(planted.New())) << trap;
    }
}

// A file put at a new picture's name while the save runs (another user's, or a second name of
// one of the saver's files) is not written into: the new picture is made only where nothing is.
const TempFolder* appearingIn = nullptr;
bool appearAsHardLink = false;
const ImageCodec& CodecWhileAFileAppears(ImageType type)
{
    if (appearAsHardLink) fs::create_hard_link(appearingIn->Path("private"), appearingIn->Path("new.bmp"));
    else appearingIn->Write("new.bmp", std::string("theirs"));
    return CodecFor(type);
}

TEST(SaveImageFile, AFileThatAppearsAtANewNameWhileSavingIsNotWrittenInto)
{
    for (const bool hardLink : {false, true}) {
        TempFolder folder;
        folder.Write("private", std::string("private"));
        appearingIn = &folder;
        appearAsHardLink = hardLink;
        FileDispatch dispatch;
        dispatch.codecFor = CodecWhileAFileAppears;
        const std::wstring path = folder.WidePath("new.bmp");
        ImageBitmap image = TwoColourImage();
        MaskBitmap noMask;
        ErrorText error;
        EXPECT_EQ(SaveImageFileWith(dispatch, path.c_str(), image, noMask, error), 0);
        EXPECT_EQ(error, L"failed to store image file " + path + L". Image is not saved\n\na file appeared at " + path +
                             L" while saving");
        EXPECT_EQ(ReadText(folder.Path("new.bmp")), hardLink ? "private" : "theirs");
        EXPECT_EQ(ReadText(folder.Path("private")), "private");
        EXPECT_EQ(FolderEntries(folder.Root()).size(), 2u);
    }
}

// A new picture is on the disk when the save says it is saved: the file, then its folder.
TEST(SaveImageFile, ANewPictureAndItsFolderAreSynced)
{
    TempFolder folder;
    const std::wstring path = folder.WidePath("new.png");
    ImageBitmap image = TwoColourImage();
    ErrorText error;
    synced.clear();
    ASSERT_EQ(SaveImageFile(path.c_str(), image, error), static_cast<int>(ImageType::Png)) << WideToUtf8(error);
    ExpectFileThenFolderSynced(synced, folder.Path("new.png"), folder.Root());
}

// A member of the picture's group whose own group is another saves it: the backup admits the
// file's group, not the saver's; a saver outside that group gets a backup for itself alone.
TEST(SaveImageFile, TheBackupHasTheFilesGroup)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make another user's file and a member of its group";
    for (const SharedGroupCopy& row : SharedGroupCopy::Rows()) {
        TempFolder folder;
        chmod(folder.Root().c_str(), 0777);
        const std::wstring path = folder.Write("team.bmp", kOldContent);
        ASSERT_TRUE(row.GiveFile(folder.File("team.bmp").c_str()));
        const int status = WaitStatusOfChildAsNobody(row.saversGroups, [&] { SaveKilledHalfway(path); });
        ASSERT_TRUE(WIFSIGNALED(status)) << row.what << ": exit " << WEXITSTATUS(status);
        struct stat copy {};
        ASSERT_EQ(stat(folder.File("team.bmp.bk1").c_str(), &copy), 0) << row.what;
        EXPECT_EQ(copy.st_gid, row.copyGroup) << row.what;
        EXPECT_EQ(copy.st_mode & 07777, row.copyMode) << row.what;
        EXPECT_EQ(ReadBytes(folder.Path("team.bmp.bk1")), kOldContent) << row.what;
    }
}

// From its creation on, so nobody the original keeps out may read the copy even for a moment.
TEST(SaveImageFile, BackupHasTheOriginalsPermissionBits)
{
    for (mode_t mode : {0600, 0640, 0604, 0755}) {
        TempFolder folder;
        const std::wstring path = folder.Write("private.bmp", kOldContent);
        chmod(folder.Path("private.bmp").c_str(), mode);
        watchedBackup = folder.File("private.bmp.bk1");
        backupModeAtFirstRead = 0;
        FileDispatch dispatch;
        dispatch.readBlock = ReadNotingTheBackupsMode;
        ImageBitmap image = TwoColourImage();
        MaskBitmap mask;
        ErrorText error;
        EXPECT_EQ(SaveImageFileWith(dispatch, path.c_str(), image, mask, error), 1) << error;
        EXPECT_EQ(backupModeAtFirstRead, mode) << std::oct << mode;
        EXPECT_EQ(fs::status(folder.Path("private.bmp")).permissions(), static_cast<fs::perms>(mode));
        EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string>{"private.bmp"});
    }
}

// A save killed while the writer writes leaves the file part new and the old content whole in
// its backup.
TEST(SaveImageFile, AKilledSaveLeavesTheOldContentInItsBackup)
{
    TempFolder folder;
    const std::wstring path = folder.Write("big.bmp", kOldContent);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SaveKilledHalfway(path);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(FolderEntries(folder.Root()), (std::vector<std::string>{"big.bmp", "big.bmp.bk1"}));
    EXPECT_EQ(ReadBytes(folder.Path("big.bmp.bk1")), kOldContent);
    EXPECT_NE(ReadBytes(folder.Path("big.bmp")), kOldContent) << "killed halfway";
}

// A file this saver may read but not write (its own made read-only, another user's) is refused
// before a backup is made, with the system's reason; retries leave no backups either.
TEST(SaveImageFile, FileTheSaverMayNotWriteIsRefusedBeforeAnyBackup)
{
    struct Case { std::string name; mode_t mode; bool ownedBySaver; };
    std::vector<Case> cases = {{"readonly.bmp", 0444, true}};
    if (geteuid() == 0) cases.push_back({"others.png", 0644, false});  // only root can make another user's file
    TempFolder folder;
    chmod(folder.Root().c_str(), 0777);
    for (const Case& c : cases) {
        const std::wstring path = folder.Write(c.name, kOldContent);
        chmod(folder.Path(c.name).c_str(), c.mode);
        if (c.ownedBySaver && geteuid() == 0) {
            ASSERT_EQ(chown(folder.Path(c.name).c_str(), FileAccessAsNobody::kNobody, FileAccessAsNobody::kNobody), 0);
        }
        for (int attempt = 0; attempt < 3; ++attempt) {
            ImageBitmap image = TwoColourImage();
            ErrorText error;
            {
                FileAccessAsNobody nobody;
                EXPECT_EQ(SaveImageFile(path.c_str(), image, error), 0) << c.name;
            }
            EXPECT_EQ(error, path + L"exists and cannot be opened. File may be in use\n\nPermission denied");
        }
        EXPECT_EQ(ReadBytes(folder.Path(c.name)), kOldContent) << c.name;
    }
    EXPECT_EQ(FolderEntries(folder.Root()).size(), cases.size()) << "no backup was made";
}

// The backup must lie beside the picture: where the folder takes no new file, a picture the
// saver may write is refused, not written without its backup.
TEST(SaveImageFile, APictureInAFolderThatTakesNoNewFileIsRefused)
{
    TempFolder folder;
    const std::wstring path = folder.Write("kept.bmp", kOldContent);
    chmod(folder.File("kept.bmp").c_str(), 0666);
    chmod(folder.Root().c_str(), 0555);
    ImageBitmap image = TwoColourImage();
    ErrorText error;
    {
        FileAccessAsNobody nobody;  // root would make the backup anyway
        EXPECT_EQ(SaveImageFile(path.c_str(), image, error), 0);
    }
    chmod(folder.Root().c_str(), 0755);
    EXPECT_EQ(error, L"failed to open " + path + L".bk1 to back up existing " + path + L"\n\nPermission denied");
    EXPECT_EQ(ReadBytes(folder.Path("kept.bmp")), kOldContent);
    EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string>{"kept.bmp"});
}

// The kernel clears set-ID bits when a writer without the privilege to keep them writes; the
// owner's save sets them again.
TEST(SaveImageFile, TheOwnersSaveKeepsSetIdBits)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make the saver's file as nobody's";
    TempFolder folder;
    chmod(folder.Root().c_str(), 0777);
    for (const mode_t mode : {04755, 02755}) {
        const std::wstring path = folder.Write("tool.bmp", kOldContent);
        ASSERT_EQ(chown(folder.File("tool.bmp").c_str(), FileAccessAsNobody::kNobody, FileAccessAsNobody::kNobody), 0);
        chmod(folder.File("tool.bmp").c_str(), mode);
        ImageBitmap image = TwoColourImage();
        ErrorText error;
        {
            FileAccessAsNobody nobody;
            EXPECT_EQ(SaveImageFile(path.c_str(), image, error), 1) << WideToUtf8(error);
        }
        EXPECT_EQ(fs::status(folder.Path("tool.bmp")).permissions(), static_cast<fs::perms>(mode)) << std::oct << mode;
        EXPECT_NE(ReadBytes(folder.Path("tool.bmp")), kOldContent);
    }
}

// The save writes through the descriptor it checked and backed up: a FIFO put at the name
// meanwhile never receives the image, nor the old bytes when they go back; and since the name no
// longer holds the picture written, the save is not said done.
TEST(SaveImageFile, FifoPutInPlaceDuringTheBackupReceivesNothing)
{
    HangWatchdog watchdog;
    for (const bool fails : {false, true}) {
        TempFolder folder;
        const std::wstring path = folder.Write("shot.bmp", kOldContent);
        swappedFile = folder.Path("shot.bmp");
        fifoReader = -1;
        FileDispatch dispatch;
        dispatch.readBlock = ReadThenPutAFifoInPlace;
        ImageBitmap image = fails ? LargeNoisyImage() : TwoColourImage();
        MaskBitmap mask;
        ErrorText error;
        int result;
        {
            FileSizeLimit limit(fails ? 10000 : RLIM_INFINITY);
            result = SaveImageFileWith(dispatch, path.c_str(), image, mask, error);
        }
        ASSERT_GE(fifoReader, 0);
        char byte = 0;
        EXPECT_LE(read(fifoReader, &byte, 1), 0) << "the FIFO received nothing";
        close(fifoReader);
        EXPECT_TRUE(fs::is_fifo(folder.Path("shot.bmp")));
        EXPECT_EQ(FolderEntries(folder.Root()), (std::vector<std::string>{"moved.bmp", "shot.bmp"})) << "no backup stays";
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ReadBytes(folder.Path("moved.bmp")), kOldContent);
        if (!fails) {
            EXPECT_EQ(error, L"failed to store image file " + path + L". Image is not saved\n\n" +
                                 Utf8ToWide(kReplacedReason));
        }
    }
}

// The program ignores SIGXFSZ, so a write past the limit fails with its reason and the save's
// failure handling runs for every type.
TEST(SaveImageFile, EveryTypeUnderAFileSizeLimitFailsWithTheReasonAndKeepsTheOldFile)
{
    for (const char* name : {"l.bmp", "l.gif", "l.jpg", "l.pcx", "l.png", "l.ppm", "l.psd", "l.sgi", "l.tga",
                             "l.tif", "l.xbm", "l.xpm", "l.ico"}) {
        TempFolder folder;
        const std::wstring path = folder.Write(name, kOldContent);
        const ImageType type = GetImageTypeFromExtension(path.c_str());
        if (!CodecFor(type).write) continue;
        ImageBitmap image = LargeNoisyImage(type == ImageType::Xbm ? 2 : 16);
        if (type == ImageType::Xbm) MinimizeBitDepth(image);  // the XBM writer takes 1-bit images only
        ErrorText error;
        {
            FileSizeLimit limit(10000);
            EXPECT_EQ(SaveImageFile(path.c_str(), image, error), 0) << name;
        }
        const std::wstring reason = L"File too large";
        EXPECT_TRUE(error.size() > reason.size() && error.compare(error.size() - reason.size(), reason.size(), reason) == 0)
            << name << ": " << WideToUtf8(error);
        EXPECT_EQ(ReadBytes(folder.Path(name)), kOldContent) << name;
        EXPECT_EQ(FolderEntries(folder.Root()), std::vector<std::string>{name});
    }
}

TEST(ImageFileFilter, OpenAndSaveRows)
{
    const std::wstring open = GetImageFileFilter(1);
    const std::wstring save = GetImageFileFilter(0);
    EXPECT_EQ(open.size(), 726u);
    EXPECT_EQ(save.size(), 678u);
    EXPECT_EQ(open.back(), L'|');
    EXPECT_EQ(save.back(), L'|');
    EXPECT_EQ(std::count(open.begin(), open.end(), L'|'), 30);
    const std::wstring openStart =
        L"All image files (*.bmp;*.gif;*.ico;*.jpg;*.jpeg;*.ppm;*.tga;*.png;*.tif;*.tiff;*.psd;*.rle;*.pcx;*.xpm;*.xbm;*.rgba;*.bw)|"
        L"*.bmp;*.gif;*.ico;*.jpg;*.jpeg;*.ppm;*.tga;*.pcx;*.png;*.tif;*.tiff;*.psd;*.rle;*.xpm;*.xbm;*.rgba;*.bw|"
        L"Windows bitmap (*.bmp;*.rle;*.dib)|*.bmp;*.rle;*.dib|JPEG image (*.jpg;*.jpeg)|";
    EXPECT_EQ(open.substr(0, openStart.size()), openStart);
    EXPECT_NE(save.find(L"|SGI image (*.sgi;*.rgb)|*.sgi;*.rgb|All files (*.*)|*.*|"), std::wstring::npos);
    EXPECT_EQ(save.rfind(L"Windows bitmap (*.bmp;*.dib)|*.bmp;*.dib|", 300), save.find(L"Windows bitmap"));
}

TEST(FileExists, FilesAndFoldersExist)
{
    TempFolder folder;
    fs::create_directory(folder.Path("dir"));
    EXPECT_EQ(FileExists(folder.Write("f", "x").c_str()), 1);
    EXPECT_EQ(FileExists(folder.WidePath("dir").c_str()), 1);
    EXPECT_EQ(FileExists(folder.WidePath("*").c_str()), 0) << "no wildcards";
    EXPECT_EQ(FileExists(folder.WidePath("missing").c_str()), 0);
}
