/* A host that only loads the library: what every program that links libkardonexs pays
   before its first call. */
int main(void) { return 0; }
