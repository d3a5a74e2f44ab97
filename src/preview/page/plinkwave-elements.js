// The elements page module. Its scene code arrives with the page work; until then the module
// loads and does nothing, so the page and the library scheme can be exercised.
export {};
