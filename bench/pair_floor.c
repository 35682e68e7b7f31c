/*
 * The floor of a durable, repairable replacement of a pair: two files in two folders.
 * Both temporary files and a record of the pair are written and synced, the two folders
 * synced, the record renamed in, both files renamed over their names, and the two
 * folders synced again: seven fsyncs, what a pair that the next run can finish or undo
 * costs at least. The record is then removed, unsynced.
 * Usage: pair_floor BYTES1 PATH1 BYTES2 PATH2 (in two folders)
 */
#include <fcntl.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char text[1 << 20];

/* A file of bytes at a new name made from template, synced; 0 on success. */
static int write_synced(char *template, size_t bytes)
{
	int fd = mkstemp(template);
	return fd < 0 || write(fd, text, bytes) != (ssize_t)bytes || fsync(fd) != 0 || close(fd) != 0;
}

static int sync_folder_of(const char *path)
{
	char copy[4096];
	snprintf(copy, sizeof copy, "%s", path);
	int folder = open(dirname(copy), O_RDONLY | O_DIRECTORY);
	return folder < 0 || fsync(folder) != 0 || close(folder) != 0;
}

int main(int argc, char **argv)
{
	if (argc != 5)
		return 2;
	size_t first = strtoul(argv[1], NULL, 10), second = strtoul(argv[3], NULL, 10);
	if (first > sizeof text || second > sizeof text)
		return 2;
	char temp1[4096], temp2[4096], record_temp[4096], record[4096];
	snprintf(temp1, sizeof temp1, "%s.tmp.XXXXXX", argv[2]);
	snprintf(temp2, sizeof temp2, "%s.tmp.XXXXXX", argv[4]);
	snprintf(record_temp, sizeof record_temp, "%s.pair.tmp.XXXXXX", argv[2]);
	snprintf(record, sizeof record, "%s.pair", argv[2]);
	if (write_synced(temp1, first) || write_synced(temp2, second) || write_synced(record_temp, 64) ||
	    sync_folder_of(argv[2]) || sync_folder_of(argv[4]) || rename(record_temp, record) != 0 ||
	    rename(temp1, argv[2]) != 0 || rename(temp2, argv[4]) != 0 || sync_folder_of(argv[2]) ||
	    sync_folder_of(argv[4]))
		return 1;
	return unlink(record) != 0;
}
