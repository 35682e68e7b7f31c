/*
 * The floor of a durable replacement of one file: write BYTES bytes to a temporary file
 * beside PATH, sync it, rename it over PATH, sync the folder. What any program that
 * leaves its output on the disk pays at least.
 * Usage: durable_floor BYTES PATH (PATH in the working folder)
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static char text[1 << 20];

int main(int argc, char **argv)
{
	if (argc != 3)
		return 2;
	size_t bytes = strtoul(argv[1], NULL, 10);
	if (bytes > sizeof text)
		return 2;
	char temp[] = ".floor.XXXXXX";
	int fd = mkstemp(temp);
	if (fd < 0 || write(fd, text, bytes) != (ssize_t)bytes || fsync(fd) != 0 || close(fd) != 0 ||
	    rename(temp, argv[2]) != 0)
		return 1;
	int folder = open(".", O_RDONLY | O_DIRECTORY);
	return folder < 0 || fsync(folder) != 0 || close(folder) != 0;
}
