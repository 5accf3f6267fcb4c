// quillmere-pack: a package from a media folder, written as ustar by libarchive.
#include <archive.h>        // archive_write_*
#include <archive_entry.h>  // archive_entry_*
#include <dirent.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>  // strcasecmp
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "output.h"  // Output_Open, Output_Commit: the package through a temporary file
#include "pack.h"

// The engine reads only the 100-byte name field and needs its terminating zero.
constexpr size_t MEMBER_NAME_MAX = 99;
constexpr int COPY_CHUNK = 64 * 1024;

struct MediaFile {
    std::string name;  // path relative to the media folder, '/' separated, no "./"
    std::string path;  // path to open
    int64_t size;
};

// Identity of the output file, so that a package written into its own media folder
// does not swallow itself.
static bool outExists;
static dev_t outDev;
static ino_t outIno;

static void Walk(const std::string &dir, const std::string &prefix, std::vector<MediaFile> &files,
                 int &errors) {
    DIR *d = opendir(dir.c_str());
    if (!d) {
        fprintf(stderr, "quillmere-pack: can not read folder %s: %s\n", dir.c_str(), strerror(errno));
        errors++;
        return;
    }
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(d);

    for (const std::string &n : names) {
        std::string path = dir + "/" + n;
        std::string name = prefix + n;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            fprintf(stderr, "quillmere-pack: can not stat %s: %s\n", path.c_str(), strerror(errno));
            errors++;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            Walk(path, name + "/", files, errors);
            continue;
        }
        // A link to a file is stored as the file; a link to a folder is not followed,
        // so that a loop of links cannot make the walk endless.
        if (S_ISLNK(st.st_mode) && (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))) {
            fprintf(stderr, "quillmere-pack: warning: %s: link not followed, left out\n", name.c_str());
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            fprintf(stderr, "quillmere-pack: warning: %s: not a regular file, left out\n", name.c_str());
            continue;
        }
        if (outExists && st.st_dev == outDev && st.st_ino == outIno) continue;
        files.push_back({name, path, (int64_t)st.st_size});
    }
}

static bool HasPictureName(const std::string &name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return false;
    const char *ext = name.c_str() + dot;
    return strcasecmp(ext, ".bmp") == 0 || strcasecmp(ext, ".jpg") == 0 || strcasecmp(ext, ".jpeg") == 0;
}

// The engine tells pictures apart by content: JPEG (FF D8 FF) or else BMP ("BM").
static bool IsPicture(const std::string &path) {
    unsigned char head[3] = {0, 0, 0};
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return false;
    size_t got = fread(head, 1, sizeof head, f);
    fclose(f);
    if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return true;
    return got >= 2 && head[0] == 'B' && head[1] == 'M';
}

// Refusals (exit status 1) and warnings, before anything is written.
static int Check(const std::vector<MediaFile> &files) {
    int errors = 0;
    for (const MediaFile &f : files) {
        if (f.name.size() > MEMBER_NAME_MAX) {
            fprintf(stderr, "quillmere-pack: %s: name is %zu bytes, limit %zu\n", f.name.c_str(),
                    f.name.size(), MEMBER_NAME_MAX);
            errors++;
        }
        if (f.size > INT32_MAX) {
            fprintf(stderr, "quillmere-pack: %s: %lld bytes, limit %d\n", f.name.c_str(),
                    (long long)f.size, INT32_MAX);
            errors++;
        }
        if (f.size == 0) {
            fprintf(stderr, "quillmere-pack: warning: %s is empty: the engine never finds an empty member\n",
                    f.name.c_str());
        } else if (HasPictureName(f.name) && !IsPicture(f.path)) {
            fprintf(stderr, "quillmere-pack: warning: %s is named like a picture but is neither JPEG nor BMP\n",
                    f.name.c_str());
        }
    }
    return errors;
}

// Copies one file into the archive; its size must not have changed since the walk.
static bool WriteMember(struct archive *a, const MediaFile &f) {
    struct archive_entry *e = archive_entry_new();
    archive_entry_copy_pathname(e, f.name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, f.size);
    archive_entry_set_mtime(e, 0, 0);
    archive_entry_set_uid(e, 0);
    archive_entry_set_gid(e, 0);
    bool ok = archive_write_header(a, e) == ARCHIVE_OK;
    archive_entry_free(e);
    if (!ok) {
        fprintf(stderr, "quillmere-pack: %s: %s\n", f.name.c_str(), archive_error_string(a));
        return false;
    }

    FILE *in = fopen(f.path.c_str(), "rb");
    if (!in) {
        fprintf(stderr, "quillmere-pack: can not open %s: %s\n", f.path.c_str(), strerror(errno));
        return false;
    }
    static char chunk[COPY_CHUNK];
    int64_t total = 0;
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, in)) > 0) {
        total += (int64_t)got;
        if (total > f.size || archive_write_data(a, chunk, got) != (la_ssize_t)got) break;
    }
    bool readOk = !ferror(in);
    fclose(in);
    if (!readOk || total != f.size) {
        fprintf(stderr, "quillmere-pack: %s changed or could not be read while packing\n", f.path.c_str());
        return false;
    }
    return true;
}

// Writes the package through a temporary file beside it and a rename, so that a failed
// or interrupted pack leaves the old package (or none) in place, and a link at the
// output is replaced rather than written through.
static bool WritePackage(const char *outPath, const std::vector<MediaFile> &files) {
    Output out;
    std::string why;
    if (!Output_Open(&out, outPath, &why)) {
        fprintf(stderr, "quillmere-pack: %s\n", why.c_str());
        return false;
    }
    struct archive *a = archive_write_new();
    // The last record unpadded, as libarchive writes a named regular file: the package's
    // bytes are the same whether it is written to a name or to a descriptor.
    bool ok = archive_write_set_format_ustar(a) == ARCHIVE_OK &&
              archive_write_set_bytes_in_last_block(a, 1) == ARCHIVE_OK &&
              archive_write_open_fd(a, out.fd) == ARCHIVE_OK;
    if (!ok) fprintf(stderr, "quillmere-pack: can not write %s: %s\n", outPath, archive_error_string(a));
    for (size_t i = 0; ok && i < files.size(); i++) ok = WriteMember(a, files[i]);
    if (archive_write_close(a) != ARCHIVE_OK && ok) {
        fprintf(stderr, "quillmere-pack: can not write %s: %s\n", outPath, archive_error_string(a));
        ok = false;
    }
    archive_write_free(a);  // the descriptor stays open: it is the output's
    if (!ok) {
        Output_Abandon(&out);
        return false;
    }
    if (!Output_Commit(&out, &why)) {
        fprintf(stderr, "quillmere-pack: %s\n", why.c_str());
        return false;
    }
    return true;
}

int Pack_Build(const char *mediaDir, const char *outPath) {
    struct stat st;
    if (stat(mediaDir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        fprintf(stderr, "quillmere-pack: %s is not a folder\n", mediaDir);
        return 1;
    }
    outExists = stat(outPath, &st) == 0;
    if (outExists) {
        outDev = st.st_dev;
        outIno = st.st_ino;
    }

    std::vector<MediaFile> files;
    int errors = 0;
    std::string root = mediaDir;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    Walk(root, "", files, errors);
    // Byte order of names, so that the archive does not depend on the folder's listing order.
    std::sort(files.begin(), files.end(),
              [](const MediaFile &x, const MediaFile &y) { return strcmp(x.name.c_str(), y.name.c_str()) < 0; });
    errors += Check(files);
    if (errors > 0) {
        fprintf(stderr, "quillmere-pack: nothing written\n");
        return 1;
    }

    if (!WritePackage(outPath, files)) return 1;
    printf("%s: %zu members\n", outPath, files.size());
    return 0;
}
