// Reading of the request body as the service expects it: POST bodies are
// form encoded ("application/x-www-form-urlencoded", no leading "?").
export const FORM_TYPE = 'application/x-www-form-urlencoded';

// -> {form, problems}
export function readForm(contentType, body) {
  const problems = [];
  const type = (contentType ?? '').split(';')[0].trim().toLowerCase();
  if (type !== FORM_TYPE) {
    problems.push(`content-type is "${contentType ?? ''}", expected ${FORM_TYPE}`);
  }
  if (body.startsWith('?')) problems.push('form body begins with "?"');
  const form = {};
  if (body.length > 0) {
    for (const [key, value] of new URLSearchParams(body)) {
      if (Object.hasOwn(form, key)) problems.push(`field "${key}" sent twice`);
      form[key] = value;
    }
  }
  for (const [key, value] of Object.entries(form)) {
    if (value === 'undefined' || value === 'null') problems.push(`field "${key}" carries "${value}"`);
  }
  return { form, problems };
}
