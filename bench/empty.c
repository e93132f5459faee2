/* The peer of a host that calls the library: a C program that does nothing, linked as
   every C program is. */
int main(void) { return 0; }
