#pragma once

#include <string>

namespace kestcnpj {

// The answer of one lookup in the company register. A value: copied, never shared.
struct TRespostaConsultaCNPJ {
  bool Sucesso = false;
  std::string Erro, CNPJ, EmpresaTipo, RazaoSocial, Fantasia, CNAE1, Endereco, Numero, Complemento, CEP,
      Bairro, Cidade, UF, Situacao, NaturezaJuridica, EndEletronico, Telefone, EFR, MotivoSituacaoCad;
  // Days since 30 December 1899; 0 means no date.
  double DataSituacao = 0, Abertura = 0;

  void Clear();
};

}  // namespace kestcnpj
