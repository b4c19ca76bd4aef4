/* The I/O floor: lists every folder and opens and reads every file once, nothing else. */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* One buffer outside the recursion: walk() calls itself for each folder level, and each level
   already puts a 4096-byte child path on the stack. */
static char buffer[65536];
static long files, folders;

static void walk(const char *path)
{
    DIR *dir = opendir(path);
    /* A folder that cannot be opened is left out before the count, so folders holds only those
       opened. */
    if (!dir)
        return;
    folders++;
    struct dirent *ent;
    char child[4096];
    while ((ent = readdir(dir))) {
        if (!strcmp(ent->d_name, ".") || !strcmp(ent->d_name, ".."))
            continue;
        snprintf(child, sizeof child, "%s/%s", path, ent->d_name);
        if (ent->d_type == DT_DIR) {
            walk(child);
        } else {
            int fd = open(child, O_RDONLY);
            if (fd >= 0) {
                /* Ends at 0 (end of file) or -1 (an error); the file is counted either way. */
                while (read(fd, buffer, sizeof buffer) > 0)
                    ;
                close(fd);
                files++;
            }
        }
    }
    closedir(dir);
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: floor DIR\n");
        return 2;
    }
    walk(argv[1]);
    fprintf(stderr, "%ld folders, %ld files\n", folders, files);
    return 0;
}
