/* Preloaded into a kpl52 run to measure what its syncs to disk cost: fsync and fdatasync return
   at once without writing anything through. For measurement only; never for real work. */
int fsync(int fd) {
  (void)fd;
  return 0;
}
int fdatasync(int fd) {
  (void)fd;
  return 0;
}
