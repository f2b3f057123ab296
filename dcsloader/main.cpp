// The density-sensor loader service program.
int main() { return 0; }
