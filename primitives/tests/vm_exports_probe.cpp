// A program that only links the library with its exports applied: its dynamic symbol table
// is what every program of the tree exports of the library.
int main() { return 0; }
