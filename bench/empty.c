/* The floor of every measurement: a process that starts and ends. */
int main(void) { return 0; }
