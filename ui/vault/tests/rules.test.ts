import { expect, it } from 'vitest';
import { locationProblem, mismatchText, normalisePhrase, passwordProblem, shortPasswordText } from '../src/access/rules.ts';

it.each([
  ['', '', shortPasswordText],
  ['1234567', '1234567', shortPasswordText],
  ['12345678', '12345678', null],
  ['12345678', '12345679', mismatchText],
  // four emoji are eight UTF-16 units: long enough, as the field counts
  ['😀😀😀😀', '😀😀😀😀', null],
  ['😀😀😀', '😀😀😀', shortPasswordText],
])('password %j confirmed as %j: %s', (password, confirmation, problem) => {
  expect(passwordProblem(password, confirmation)).toBe(problem);
});

it.each([
  ['abandon ability able', 'abandon ability able'],
  ['  abandon  ability\n\nable\t about \n', 'abandon ability able about'],
  [' \n\t ', ''],
])('phrase %j reaches the back end as %j', (typed, sent) => {
  expect(normalisePhrase(typed)).toBe(sent);
});

it.each([
  ['/home/ann/Vault', true],
  ['~', true],
  ['~/Documents/Lockmere', true],
  ['Documents/Lockmere', false],
  ['./vault', false],
  ['~ann/vault', false],
  [' /home/ann/Vault', false],
])('location %j is accepted: %s', (path, accepted) => {
  const problem = locationProblem(path);
  if (accepted) expect(problem).toBeNull();
  else expect(problem).toBe(`The vault location must be a full path, starting with / or ~/ (not "${path}")`);
});
